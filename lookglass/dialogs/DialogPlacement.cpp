#include "lookglass/dialogs/DialogPlacement.h"

#include <QDialog>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int growth = 20;

// Moved into the screen's free area where it would reach past it; a dialog larger than the
// area keeps its top-left corner inside.
QRect withinScreen(QRect placed, const QScreen* screen)
{
    if (!screen)
        return placed;
    const QRect area = screen->availableGeometry();
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

} // namespace

// The parent may be a page inside the window, which has no place of its own on the screen: the
// dialog centres over the window it belongs to.
void placeOverParent(QDialog& dialog, QWidget* parent)
{
    if (!parent)
        return;
    const QWidget* window = parent->window();
    QRect placed(QPoint(0, 0), QSize(dialog.width() + growth, dialog.height() + growth));
    const QScreen* screen = window->screen();
    if (window->isVisible())
        placed.moveCenter(window->frameGeometry().center());
    else if (screen)
        placed.moveCenter(screen->availableGeometry().center());
    dialog.setGeometry(withinScreen(placed, screen));
}

void resizeHeightAboutMiddle(QDialog& dialog, int height)
{
    QRect placed = dialog.geometry();
    const int middle = placed.center().y();
    placed.setHeight(height);
    placed.moveTop(middle - height / 2);
    dialog.setGeometry(withinScreen(placed, dialog.screen()));
}
