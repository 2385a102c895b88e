#pragma once

#include "signalbox/TrayIcon.h"

#include <QEvent>
#include <QSystemTrayIcon>

#include <memory>

// The icon while it is in the notification area. The panel's notifications become Qt mouse
// events for the owning TrayIcon, which decides what they do.
//
// Panels come in two kinds: those that embed the icon as a small window of the program (the
// XEmbed tray) report presses and double clicks; those that draw the icon themselves from the
// item the program publishes on the bus (StatusNotifierItem) report only activations and have
// no double click. There the primary activation, the single click, counts as a double click
// too, so the double-click command is one click away.
class TrayIcon::TrayIconPrivate {
public:
    TrayIconPrivate(TrayIcon& owner, const QPixmap& pixmap, const QString& toolTip, QMenu* menu);
    ~TrayIconPrivate();
    TrayIconPrivate(const TrayIconPrivate&) = delete;
    TrayIconPrivate& operator=(const TrayIconPrivate&) = delete;

    void setIcon(const QPixmap& pixmap);
    void setToolTip(const QString& toolTip);

    // The tool tip as the panel gets it: its first 63 characters.
    static QString panelToolTip(const QString& toolTip);

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void sendMouseEvent(QEvent::Type type, Qt::MouseButton button);
    bool panelDrawsIcon() const;

    TrayIcon& owner;
    std::unique_ptr<QSystemTrayIcon> tray;
};
