/*
 * Keeps the tray icon's image, animation and a short-lived info pop-up, and turns mouse releases
 * into clicked signals or the context menu. The image on screen is kept in currentPixmap, so
 * hiding and showing again keeps the current frame. The animation stops only at the first tick
 * after stopAnimation.
 */
#include "signalbox/TrayIcon.h"

#include "signalbox/TrayIconPrivate.h"
#include "signalbox/TrayInfoPopup.h"

#include <QMenu>
#include <QMouseEvent>

namespace {

QPixmap usableIcon(const QPixmap& icon)
{
    // A pixmap with no width or height becomes a transparent 16 by 16 one, so the tray always has
    // an image to draw.
    if (icon.width() > 0 && icon.height() > 0)
        return icon;
    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    return empty;
}

} // namespace

TrayIcon::TrayIcon(const QPixmap& icon, const QList<QPixmap>& frames_, const QString& toolTip,
                   QMenu* menu_)
    : TrayIcon(icon, frames_, toolTip, menu_, Timing{})
{
}

TrayIcon::TrayIcon(const QPixmap& icon, const QList<QPixmap>& frames_, const QString& toolTip,
                   QMenu* menu_, Timing timing_)
    : menu(menu_)
    , pixmap(usableIcon(icon))
    , currentPixmap(pixmap)
    , frames(frames_)
    , toolTip_(toolTip)
    , infoPopup_(std::make_unique<TrayInfoPopup>())
    , timing(timing_)
{
    closeTimer.setSingleShot(true);
    connect(&closeTimer, &QTimer::timeout, this, &TrayIcon::timerCloseInfoPopup);
    connect(&animationTimer, &QTimer::timeout, this, &TrayIcon::timerDoAnimation);
}

TrayIcon::~TrayIcon()
{
    hide();
}

void TrayIcon::setIcon(const QPixmap& icon)
{
    pixmap = usableIcon(icon);
    // Resets the frame on screen too; while the icon animates, the next tick replaces it again.
    currentPixmap = pixmap;
    update();
}

void TrayIcon::setToolTip(const QString& text)
{
    toolTip_ = text;
    if (d)
        d->setToolTip(toolTip_);
}

void TrayIcon::show()
{
    if (d)
        return;
    d = std::make_unique<TrayIconPrivate>(*this, currentPixmap, toolTip_, menu);
}

void TrayIcon::hide()
{
    d.reset();
}

void TrayIcon::newTrayOwner()
{
    // Hiding first makes show build the tray entry anew instead of returning early.
    hide();
    show();
}

void TrayIcon::update()
{
    if (d)
        d->setIcon(currentPixmap);
}

void TrayIcon::startAnimation()
{
    animating = true;
    // A restart before the timer has seen the stop keeps the running timer and its frame position.
    if (!animationTimer.isActive()) {
        frameIndex = 0;
        animationTimer.start(timing.animationStep);
    }
}

void TrayIcon::stopAnimation()
{
    animating = false;
}

void TrayIcon::timerDoAnimation()
{
    // The stop takes effect here: the timer ends and the still image returns.
    if (!animating) {
        animationTimer.stop();
        currentPixmap = pixmap;
        update();
        return;
    }
    // With no frames nothing changes; with three, the frames go 0, 1, 2, 0.
    if (frameIndex < frames.size()) {
        currentPixmap = frames[frameIndex];
        update();
        frameIndex = (frameIndex + 1) % frames.size();
    }
}

void TrayIcon::showInfo(const QString& richText)
{
    closeTimer.stop();
    // Rows pile up while the pop-up is open; a closed pop-up starts empty.
    if (!infoPopup_->isVisible()) {
        infoPopup_->clearRows();
        infoPopup_->show();
    }
    infoPopup_->appendRow(richText);
    // Each row restarts the close timer, so the pop-up closes noticeDuration after the last row.
    closeTimer.start(timing.noticeDuration);
}

void TrayIcon::timerCloseInfoPopup()
{
    infoPopup_->hide();
}

bool TrayIcon::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        // Press and move are left unhandled; only release and double click act.
        return false;
    case QEvent::MouseButtonRelease:
        return mouseReleased(static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseButtonDblClick:
        return mouseDoubleClicked(static_cast<const QMouseEvent&>(*event));
    default:
        return QObject::event(event);
    }
}

bool TrayIcon::mouseReleased(const QMouseEvent& event)
{
    const QPoint position = event.globalPosition().toPoint();
    switch (event.button()) {
    case Qt::LeftButton:
    case Qt::MiddleButton:
        emit clicked(position, event.button());
        return true;
    case Qt::RightButton:
        // An embedding panel has opened the menu on the press already.
        if (menu && !menu->isVisible())
            menu->popup(position);
        return true;
    default:
        return false;
    }
}

bool TrayIcon::mouseDoubleClicked(const QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton)
        emit doubleClicked(event.globalPosition().toPoint());
    // A double click of any button counts as handled, though only the left button emits.
    return true;
}
