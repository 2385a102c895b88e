#pragma once

#include <QRect>

#include <functional>

namespace signalbox {

// Where the tray's pop-ups stand inside the available area of the screen (the desktop less the
// panels): the bottom-right corner, one pixel from the right edge.
class TrayPopupGeometry {
public:
    static constexpr int Width = 200;
    static constexpr int InfoHeight = 70;
    static constexpr int AskHeight = 95;

    // The notice pop-up: 200 x 70, its bottom one pixel above the area's bottom edge.
    static QRect infoPopup(const QRect& available);

    // The question that is number `count` of the open ones: 200 x 95, `count` + 1 rows of 95
    // pixels above the area's bottom edge, so that every further question stacks a row higher.
    static QRect askPopup(const QRect& available, int count);

    // The notice that recording stopped or resumed: NoticeWidth wide where the area allows, as
    // high as its text at that width (`heightForWidth`), wider when that is too high; wholly
    // inside the area, one pixel from its right and bottom edges.
    static constexpr int NoticeWidth = 380;
    static QRect noticePopup(const QRect& available, const std::function<int(int width)>& heightForWidth);

    // The available area of the primary screen, or an empty rectangle when there is no screen.
    static QRect primaryAvailableArea();
};

} // namespace signalbox
