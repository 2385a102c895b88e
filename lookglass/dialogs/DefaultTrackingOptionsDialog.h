/*
 * Declares the default-options dialog, whose generated form is held through a class declared only
 * by name here.
 */
#pragma once

#include "zbcommon/TrackingOptions.h"

#include <QDialog>

#include <memory>

namespace Ui {
class DefaultTrackingOptionsDialogClass;
}

// Edits the default options every newly started tracking job receives.
class DefaultTrackingOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DefaultTrackingOptionsDialog(QWidget* parent = nullptr);
    // Out of line, because the form's class is incomplete in this header and the unique_ptr needs
    // it complete to delete it.
    ~DefaultTrackingOptionsDialog() override;

    void setOptions(const TrackingOptions& options);
    TrackingOptions getOptions() const;

private:
    std::unique_ptr<Ui::DefaultTrackingOptionsDialogClass> form;
};
