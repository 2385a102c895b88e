/*
 * The dialog lives on the stack, so it is gone once exec returns.
 */
#include "lookglass/browser/TagDialogLauncher.h"

#include "lookglass/dialogs/TagDialogWidget.h"

bool runTagDialog(const FileLocation& path, QWidget* parent)
{
    TagDialogWidget dialog(path, parent);
    return dialog.exec() == QDialog::Accepted;
}
