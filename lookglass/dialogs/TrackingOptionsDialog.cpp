/*
 * Edits one existing job's options: the dialog passes values and the modified flag straight
 * through to its form's options editor.
 */
#include "lookglass/dialogs/TrackingOptionsDialog.h"

#include "lookglass/dialogs/OptionsDialogFrame.h"

#include "ui_TrackingOptionsDialog.h"

TrackingOptionsDialog::TrackingOptionsDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::TrackingOptionsDialogClass>())
{
    form->setupUi(this);
    // Needs setupUi first, for the buttons and the form's size.
    frameOptionsDialog(*this, *form->okButton, *form->cancelButton, parent);
}

TrackingOptionsDialog::~TrackingOptionsDialog() = default;

void TrackingOptionsDialog::setOptions(const TrackingOptions& options)
{
    form->trackingOptionsWidget->setOptions(options);
}

TrackingOptions TrackingOptionsDialog::getOptions() const
{
    return form->trackingOptionsWidget->getOptions();
}

bool TrackingOptionsDialog::isModified() const
{
    // Lets the caller skip sending options that did not change.
    return form->trackingOptionsWidget->isModified();
}
