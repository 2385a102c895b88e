#include "ViewRestoreDialog.h"

#include "ui_ViewRestoreDialog.h"

ViewRestoreDialog::ViewRestoreDialog(QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::ViewRestoreDialogClass>())
{
    ui_->setupUi(this);
    // A box of its own process with no window to belong to: it stays above the file manager,
    // which it interrupts, and has no system menu.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(minimumSizeHint().expandedTo(QSize(240, 0)));
    ui_->viewButton->setChecked(true);
    connect(ui_->okButton, &QPushButton::clicked, this, &ViewRestoreDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &ViewRestoreDialog::reject);
}

ViewRestoreDialog::~ViewRestoreDialog() = default;

void ViewRestoreDialog::showModal()
{
    exec();
}

void ViewRestoreDialog::accept()
{
    choice_ = ui_->restoreButton->isChecked() ? Restore : View;
    QDialog::accept();
}

void ViewRestoreDialog::reject()
{
    choice_ = Cancel;
    QDialog::reject();
}
