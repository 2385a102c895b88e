#include "lookglass/dialogs/DialogPlacement.h"

#include <QDialog>

namespace {

constexpr int offset = 20;

} // namespace

void placeBesideParent(QDialog& dialog, QWidget* parent)
{
    if (!parent)
        return;
    dialog.setGeometry(parent->x() + offset, parent->y() + offset, dialog.width() + offset, dialog.height() + offset);
}
