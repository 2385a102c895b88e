#include "lookglass/dialogs/OptionsDialogFrame.h"

#include "lookglass/dialogs/DialogPlacement.h"

#include <QDialog>
#include <QPushButton>

void frameOptionsDialog(QDialog& dialog, QPushButton& okButton, QPushButton& cancelButton, QWidget* parent)
{
    dialog.resize(dialog.size().expandedTo(dialog.minimumSizeHint()));
    // Return in a field of the options editor presses no button.
    for (QPushButton* button : {&okButton, &cancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // A title bar alone: without the customize hint Qt adds the system menu to a title.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    placeOverParent(dialog, parent);
    QObject::connect(&okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
}
