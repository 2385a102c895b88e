/*
 * Shows and changes program-wide settings. refresh reads the repository location and the tray-icon
 * setting in one call and shows them; Apply stays disabled until such a read succeeds. Apply sends
 * only the tray setting, and only when it differs from what the server reports, then starts or
 * quits the tray program. Further buttons open the dialogs for default tracking options and for
 * moving the repository. A CommunicationException is dropped everywhere on this page without a
 * message.
 */
#include "lookglass/pages/ConfigWidget.h"

#include "lookglass/calls/DelegateCallThread.h"
#include "lookglass/dialogs/DefaultTrackingOptionsDialog.h"
#include "lookglass/dialogs/FailureBoxes.h"
#include "lookglass/dialogs/MoveRepositoryDialog.h"
#include "lookglass/pages/TrayProgram.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"
#include "zbcommon/TrayIconDelegate.h"

#include "ui_ConfigWidget.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <utility>

namespace {

// Result code for which the repository dialog opens again so the location can be corrected.
constexpr int RESULT_RETRY_LOCATION = 50;

// Both settings, read together by readSettings.
struct Settings {
    FileLocation repository;
    bool trayIconEnabled = false;
};

bool readTraySetting()
{
    return callOffUiThread<SystemAdminDelegate>([](SystemAdminDelegate& admin) {
        // The out parameter's value is not used.
        long unused = 0;
        return admin.getShowSystemTrayIcon(unused);
    });
}

FileLocation readRepositoryPath()
{
    return callOffUiThread<SystemAdminDelegate>([](SystemAdminDelegate& admin) { return admin.getRepositoryPath(); });
}

} // namespace

ConfigWidget::ConfigWidget(QWidget* parent)
    : QWidget(parent), form(std::make_unique<Ui::ConfigWidgetClass>()), startTrayProgram(trayprogram::start)
{
    form->setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    // Until the real settings are read, Apply would send the form's defaults.
    form->applyButton->setEnabled(false);
    connect(form->applyButton, &QToolButton::clicked, this, &ConfigWidget::applyChanges);
    connect(form->moveRepButton, &QToolButton::clicked, this, &ConfigWidget::migrateRepository);
    connect(form->setDefaultsButton, &QToolButton::clicked, this, &ConfigWidget::setTrackingDefaults);
}

ConfigWidget::~ConfigWidget() = default;

// Replaces how the tray program is started. The starter returns an empty string on success and a
// reason otherwise, which is how switchTrayProgram reads it.
void ConfigWidget::setTrayProgramStarter(std::function<QString(const FileLocation&)> starter)
{
    startTrayProgram = std::move(starter);
}

void ConfigWidget::refresh()
{
    refreshes.run([this] { readSettings(); });
}

void ConfigWidget::readSettings()
{
    try {
        const Settings settings = callOffUiThread<SystemAdminDelegate>([](SystemAdminDelegate& admin) {
            Settings read;
            read.repository = admin.getRepositoryPath();
            long unused = 0;
            read.trayIconEnabled = admin.getShowSystemTrayIcon(unused);
            return read;
        });
        showSettings(settings.repository, settings.trayIconEnabled);
    } catch (const CommunicationException&) {
        // After a failed read the location is cleared, but Apply keeps its state: off if no read
        // has ever succeeded, on after an earlier one.
        form->locationEdit->clear();
    }
}

void ConfigWidget::showSettings(const FileLocation& repository, bool trayIconEnabled)
{
    form->locationEdit->setText(QString::fromStdWString(repository.toString()));
    form->trayIconActive->setChecked(trayIconEnabled);
    form->applyButton->setEnabled(true);
}

void ConfigWidget::applyChanges()
{
    try {
        const bool wanted = form->trayIconActive->isChecked();
        // Compared with the server's value now, not with what was shown, so an unchanged check box
        // sends nothing.
        if (readTraySetting() == wanted)
            return;
        callOffUiThread<SystemAdminDelegate>(
            [wanted](SystemAdminDelegate& admin) { admin.setShowSystemTrayIcon(wanted, 1); });
        switchTrayProgram(wanted);
    } catch (const CommunicationException&) {
        // Dropped: the next refresh shows the setting as it is.
    }
}

void ConfigWidget::switchTrayProgram(bool on)
{
    if (on) {
        // The tray program reads the setting itself when it starts.
        const QString failure = startTrayProgram(trayprogram::find(PathUtil::getProgramDirectory()));
        if (!failure.isEmpty())
            showPlainWarning(window(), tr("The tray icon cannot be shown: the tray program could not be started.\n%1")
                                           .arg(failure));
        return;
    }
    // Turning the icon off asks the running tray program to quit, with no message.
    callOffUiThread<TrayIconDelegate>([](TrayIconDelegate& tray) { tray.quit(); });
}

void ConfigWidget::setTrackingDefaults()
{
    try {
        DefaultTrackingOptionsDialog dialog(window());
        dialog.setWindowIconText(tr("Chronodex Default Tracking Options"));
        dialog.setOptions(callOffUiThread<TrackingJobManagerDelegate>(
            [](TrackingJobManagerDelegate& manager) { return manager.getDefaultTrackingOptions(); }));
        if (dialog.exec() != QDialog::Accepted)
            return;
        callOffUiThread<TrackingJobManagerDelegate>(
            [options = dialog.getOptions()](TrackingJobManagerDelegate& manager) {
                manager.setDefaultTrackingOptions(options);
            });
    } catch (const CommunicationException&) {
        // Dropped without a message, like every command of this page.
    }
}

void ConfigWidget::migrateRepository()
{
    try {
        MoveRepositoryDialog dialog(readRepositoryPath(), window());
        // The same dialog reopens only after code 50. For example, code 50 shows the error and
        // opens the dialog again, another nonzero code shows the error and stops, and 0 shows the
        // success message and stops.
        while (dialog.exec() == QDialog::Accepted) {
            const ErrorData result = delegate.migrateRepository(dialog.getNewLocation());
            if (result.code == 0) {
                QMessageBox::information(window(), QCoreApplication::translate("QObject", "Chronodex"),
                                         QCoreApplication::translate("QObject", "Successfully moved repository location."));
                break;
            }
            showResultError(result, this);
            // Only a location the core server refused is worth correcting in the same dialog.
            if (result.code != RESULT_RETRY_LOCATION)
                break;
        }
    } catch (const CommunicationException&) {
        // Dropped; the refresh shows where the repository is.
    }
    // Runs in every case, after a move, a cancel or a failure.
    refresh();
}
