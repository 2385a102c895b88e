#include "signalbox/TrayPopupGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace signalbox {

QRect TrayPopupGeometry::infoPopup(const QRect& available)
{
    return QRect(QPoint(available.right() - Width, available.bottom() - InfoHeight),
                 QPoint(available.right() - 1, available.bottom() - 1));
}

QRect TrayPopupGeometry::askPopup(const QRect& available, int count)
{
    const int left = available.right() - Width;
    const int top = available.bottom() - (count + 1) * AskHeight;
    return QRect(QPoint(left, top), QPoint(left + Width - 1, top + AskHeight - 1));
}

QRect TrayPopupGeometry::primaryAvailableArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace signalbox
