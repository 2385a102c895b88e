#include "lookglass/dialogs/DefaultTrackingOptionsDialog.h"

#include "lookglass/dialogs/DialogPlacement.h"

#include "ui_DefaultTrackingOptionsDialog.h"

DefaultTrackingOptionsDialog::DefaultTrackingOptionsDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::DefaultTrackingOptionsDialogClass>())
{
    form->setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    // Return in a field of the options editor presses no button.
    for (QPushButton* button : {form->okButton, form->cancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // A title bar alone: without the customize hint Qt adds the system menu to a title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    placeBesideParent(*this, parent);
    connect(form->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(form->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

DefaultTrackingOptionsDialog::~DefaultTrackingOptionsDialog() = default;

void DefaultTrackingOptionsDialog::setOptions(const TrackingOptions& options)
{
    form->trackingOptionsWidget->setOptions(options);
}

TrackingOptions DefaultTrackingOptionsDialog::getOptions() const
{
    return form->trackingOptionsWidget->getOptions();
}
