/*
 * Wraps the generated form's options editor in a dialog: options pass straight to and from
 * trackingOptionsWidget, and frameOptionsDialog sizes, places and wires the buttons.
 */
#include "lookglass/dialogs/DefaultTrackingOptionsDialog.h"

#include "lookglass/dialogs/OptionsDialogFrame.h"

#include "ui_DefaultTrackingOptionsDialog.h"

DefaultTrackingOptionsDialog::DefaultTrackingOptionsDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::DefaultTrackingOptionsDialogClass>())
{
    form->setupUi(this);
    // Only after setupUi do the buttons exist to be wired and the form have a size to grow.
    frameOptionsDialog(*this, *form->okButton, *form->cancelButton, parent);
}

// Defined here, where the form's class is complete, so the unique_ptr can delete it.
DefaultTrackingOptionsDialog::~DefaultTrackingOptionsDialog() = default;

void DefaultTrackingOptionsDialog::setOptions(const TrackingOptions& options)
{
    form->trackingOptionsWidget->setOptions(options);
}

TrackingOptions DefaultTrackingOptionsDialog::getOptions() const
{
    return form->trackingOptionsWidget->getOptions();
}
