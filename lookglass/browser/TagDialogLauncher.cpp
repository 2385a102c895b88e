#include "lookglass/browser/TagDialogLauncher.h"

#include <QMessageBox>
#include <QObject>

bool runTagDialog(const FileLocation&, QWidget* parent)
{
    // The tag dialog is not part of Lookglass yet.
    QMessageBox::information(parent, QObject::tr("Chronodex"), QObject::tr("Tagging is not available yet."));
    return false;
}
