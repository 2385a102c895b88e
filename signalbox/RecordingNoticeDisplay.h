#pragma once

#include "signalbox/HeldRecordingStops.h"
#include "signalbox/TrayNoticePopup.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

struct RecordingNoticeText;

namespace platform::dbus {
class DesktopNotifications;
struct DesktopNotice;
}

// Shows the notices that recording stopped or resumed where the user can read them at leisure:
// in the desktop's notification service, a stop with critical urgency (it stays until the user
// dismisses it) and the end of a stop in place of the folder's stop notice; where no service
// takes a notice, in a pop-up of Signalbox's own that stays until clicked. A folder's notice
// stands in one place only: one the desktop shows, also late, leaves the pop-up. A folder no
// longer tracked takes its notice away. A folder stopped by several programs shows the stop
// that still holds until none does (HeldRecordingStops); the stops of a program that ended are
// taken back, and a notification service that starts anew is shown every stop that holds and that
// the user has not closed. The bus is called on the service's own thread, so the user interface
// never waits for it.
class RecordingNoticeDisplay : public QObject {
    Q_OBJECT

public:
    explicit RecordingNoticeDisplay(std::unique_ptr<platform::dbus::DesktopNotifications> service);
    ~RecordingNoticeDisplay() override;

    // `richText` is the notice as it came, for the pop-up; `teller` the bus connection that sent it.
    void show(const RecordingNoticeText& notice, const QString& richText, const std::string& teller = {});
    // The bus connection `teller` ended: the stops it told hold no more.
    void tellerEnded(const std::string& teller);
    // A new process serves the notifications: it knows none of the notices shown so far, and is
    // shown those still on screen (not those the user closed).
    void notificationServiceStarted();
    // Signalbox ends on purpose: no one follows its stops any more, so they leave the desktop
    // (the next Signalbox is told every stop that still holds). Waits at most `limit` for the
    // service.
    void withdrawAll(std::chrono::milliseconds limit);
    // A message of Signalbox's own (plain text, whole sentences), shown the same way but going
    // by itself on the desktop; it replaces the message shown before under `key`.
    void tell(const QString& key, const QString& headline, const QString& text);

    TrayNoticePopup& fallbackPopup() { return popup_; }

signals:
    // A notice went to the pop-up since no notification service took it, or a message did.
    void shownInPopup();

private:
    void present(const HeldRecordingStops::Notice& notice);
    void showOnTheDesktop(platform::dbus::DesktopNotice notice, const QString& richText);
    void withdraw(const std::wstring& folder);

    HeldRecordingStops held_;
    TrayNoticePopup popup_;
    // Last: it ends its thread, and with it every outcome still to come, before the rest goes.
    std::unique_ptr<platform::dbus::DesktopNotifications> service_;
};
