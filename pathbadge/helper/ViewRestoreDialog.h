#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class ViewRestoreDialogClass;
}

// Asks whether a past revision is to be viewed or restored. "View" is chosen when the dialog
// opens, so accepting it untouched views.
class ViewRestoreDialog : public QDialog {
    Q_OBJECT

public:
    enum Choice { Cancel = 0, View = 1, Restore = 2 };

    explicit ViewRestoreDialog(QWidget* parent = nullptr);
    ~ViewRestoreDialog() override;

    // Runs the dialog; afterwards `choice` holds the answer.
    void showModal();
    int choice() const { return choice_; }

private:
    void accept() override;
    void reject() override;

    std::unique_ptr<Ui::ViewRestoreDialogClass> ui_;
    int choice_ = Cancel;
};
