/*
 * Places the tray pop-ups against the right and bottom edges of a given available area, and reads
 * that area from the primary screen; the functions are static.
 */
#include "signalbox/TrayPopupGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace signalbox {

QRect TrayPopupGeometry::infoPopup(const QRect& available)
{
    // QRect's right() and bottom() are the last pixels inside the area. For an area of 0,0
    // 1920x1040 this gives corners (1719,969) and (1918,1038): 200 x 70, one pixel in from both
    // edges.
    return QRect(QPoint(available.right() - Width, available.bottom() - InfoHeight),
                 QPoint(available.right() - 1, available.bottom() - 1));
}

QRect TrayPopupGeometry::askPopup(const QRect& available, int count)
{
    const int left = available.right() - Width;
    const int top = available.bottom() - (count + 1) * AskHeight;
    return QRect(QPoint(left, top), QPoint(left + Width - 1, top + AskHeight - 1));
}

QRect TrayPopupGeometry::noticePopup(const QRect& available, const std::function<int(int width)>& heightForWidth)
{
    // One pixel from the right and bottom edges, as the other pop-ups.
    const int widest = available.width() - 1;
    const int highest = available.height() - 1;
    int width = std::min(NoticeWidth, widest);
    int height = heightForWidth(width);
    // When the text is too high at the preferred width, the full width makes it shorter. If it
    // still does not fit, the height is clipped to the area.
    if (height > highest) {
        width = widest;
        height = std::min(heightForWidth(width), highest);
    }
    return QRect(available.right() - width, available.bottom() - height, width, height);
}

QRect TrayPopupGeometry::primaryAvailableArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace signalbox
