#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingOptions.h"

#include <QDialog>

#include <functional>
#include <memory>

class QFileDialog;

namespace Ui {
class StartTrackingDialogClass;
}

// Asks for the folder to track and, behind "Options...", the options of the new job.
class StartTrackingDialog : public QDialog {
    Q_OBJECT
public:
    explicit StartTrackingDialog(QWidget* parent = nullptr);
    ~StartTrackingDialog() override;

    void setOptions(const TrackingOptions& options);
    TrackingOptions getOptions() const;
    // The typed folder made absolute; empty when nothing was typed.
    FileLocation getFolder() const;
    int execDialog();
    // Asked when "Ok" is pressed with a folder typed: the dialog closes only when it answers true.
    // The page starts tracking there and shows a refusal itself, and the user keeps what they
    // typed to correct it.
    void setAcceptance(std::function<bool()> acceptance);
    void startResizeTimer();
    QFileDialog* getBrowseDialog();

    static QString chooserStartFolder() { return QStringLiteral("/"); }

public slots:
    void accept() override;

private slots:
    void toggleOptions();
    void resizeAccordingOptionsCallback();
    void showBrowseDialog();

private:
    std::unique_ptr<Ui::StartTrackingDialogClass> form;
    bool optionsShown = false;
    QFileDialog* browseDialog = nullptr; // a child of the dialog, made on first use
    std::function<bool()> acceptance;
};
