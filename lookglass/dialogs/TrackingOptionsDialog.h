/*
 * Declares the dialog for one job's options, whose generated form is held through a class declared
 * only by name here.
 */
#pragma once

#include "zbcommon/TrackingOptions.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TrackingOptionsDialogClass;
}

// Edits the options of an existing tracking job.
class TrackingOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrackingOptionsDialog(QWidget* parent = nullptr);
    ~TrackingOptionsDialog() override;

    void setOptions(const TrackingOptions& options);
    TrackingOptions getOptions() const;
    // Answered by the form's editor, not by comparing the options.
    bool isModified() const;

private:
    std::unique_ptr<Ui::TrackingOptionsDialogClass> form;
};
