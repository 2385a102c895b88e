#include "lookglass/dialogs/TrackingOptionsDialog.h"

#include "lookglass/dialogs/DialogPlacement.h"

#include "ui_TrackingOptionsDialog.h"

TrackingOptionsDialog::TrackingOptionsDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::TrackingOptionsDialogClass>())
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
    return form->trackingOptionsWidget->isModified();
}
