#include "lookglass/dialogs/DialogPlacement.h"

#include <QDialog>
#include <QScreen>

namespace {

constexpr int offset = 20;

} // namespace

// Over the parent's window, whichever widget of it the parent is; a window not shown (a tag
// dialog asked for alone) has no place yet, so the dialog goes to the middle of the screen.
void placeBesideParent(QDialog& dialog, QWidget* parent)
{
    if (!parent)
        return;
    const QWidget* window = parent->window();
    const QSize size(dialog.width() + offset, dialog.height() + offset);
    if (window->isVisible()) {
        dialog.setGeometry(QRect(window->pos() + QPoint(offset, offset), size));
        return;
    }
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    dialog.setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}
