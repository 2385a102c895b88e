/*
 * Wraps a QSystemTrayIcon for TrayIcon by passing it the icon, the shortened tool tip and the
 * context menu. The panel's activation reasons are turned into mouse events sent to the owning
 * TrayIcon at the cursor's position, and the owner's event handling decides what each one does.
 * The tray item is shown on construction and hidden on destruction.
 */
#include "signalbox/TrayIconPrivate.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

TrayIcon::TrayIconPrivate::TrayIconPrivate(TrayIcon& owner_, const QPixmap& pixmap,
                                           const QString& toolTip, QMenu* menu)
    : owner(owner_)
    , tray(std::make_unique<QSystemTrayIcon>())
{
    tray->setIcon(QIcon(pixmap));
    tray->setToolTip(panelToolTip(toolTip));
    if (menu)
        tray->setContextMenu(menu);
    // The context object is tray, so the connection ends when tray is destroyed together with this
    // object.
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, tray.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    tray->show();
}

TrayIcon::TrayIconPrivate::~TrayIconPrivate()
{
    tray->hide();
}

void TrayIcon::TrayIconPrivate::setIcon(const QPixmap& pixmap)
{
    tray->setIcon(QIcon(pixmap));
}

void TrayIcon::TrayIconPrivate::setToolTip(const QString& toolTip)
{
    tray->setToolTip(panelToolTip(toolTip));
}

QString TrayIcon::TrayIconPrivate::panelToolTip(const QString& toolTip)
{
    // For example, a tool tip of 70 UTF-16 units is cut to 63, or to 62 when the 63rd unit is a
    // high surrogate.
    QString cut = toolTip.left(MaxToolTipLength);
    // Never leave half of a character that needs two UTF-16 units.
    if (cut.size() == MaxToolTipLength && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

void TrayIcon::TrayIconPrivate::activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        sendMouseEvent(QEvent::MouseButtonRelease, Qt::LeftButton);
        if (panelDrawsIcon())
            sendMouseEvent(QEvent::MouseButtonDblClick, Qt::LeftButton);
        break;
    case QSystemTrayIcon::MiddleClick:
        sendMouseEvent(QEvent::MouseButtonRelease, Qt::MiddleButton);
        break;
    case QSystemTrayIcon::Context:
        sendMouseEvent(QEvent::MouseButtonRelease, Qt::RightButton);
        break;
    case QSystemTrayIcon::DoubleClick:
        sendMouseEvent(QEvent::MouseButtonDblClick, Qt::LeftButton);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TrayIcon::TrayIconPrivate::sendMouseEvent(QEvent::Type type, Qt::MouseButton button)
{
    // Activations carry no position, so the cursor's global position is used for the local, scene
    // and global positions alike.
    const QPointF position = QCursor::pos();
    QMouseEvent event(type, position, position, position, button, button, Qt::NoModifier);
    // sendEvent delivers the event synchronously, so the owner has handled it before this call
    // returns, and the event can live on the stack.
    QCoreApplication::sendEvent(&owner, &event);
}

bool TrayIcon::TrayIconPrivate::panelDrawsIcon() const
{
    // An embedded icon is a window with a place on the screen; an icon the panel draws from the
    // published item has none that the program knows.
    return tray->geometry().isEmpty();
}
