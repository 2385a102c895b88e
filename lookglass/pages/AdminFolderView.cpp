/*
 * Shows the core server's tracking jobs and runs commands on them. refresh hands reloadJobs to
 * `refreshes`; reloadJobs fetches every job and passes the list to showJobs, which rebuilds all
 * rows and selects the previously selected job again by its id. Each row stores its position in
 * `jobs` in the hidden index column, and `shownStates` records what each row's Tracking column
 * says, so followJobs can skip a rebuild when ids, paths and states all match position by
 * position. Commands take the selected job from selectedJob, call the server and mostly end with
 * refresh. setActionUiControls enables each button from the selected job and whether its folder
 * exists.
 */
#include "lookglass/pages/AdminFolderView.h"

#include "lookglass/calls/DelegateCallThread.h"
#include "lookglass/dialogs/FailureBoxes.h"
#include "lookglass/dialogs/StartTrackingDialog.h"
#include "lookglass/dialogs/TrackingOptionsDialog.h"
#include "lookglass/mainwindow/ZBMainWindow.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/FileUtil.h"

#include "ui_AdminFolderView.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Numbers match the order of the header labels set in the constructor.
enum FolderColumn { INDEX_COLUMN = 0, NAME_COLUMN = 1, PATH_COLUMN = 2, TRACKING_COLUMN = 3 };

// Checks the disk on each call, so rows and buttons follow the folder as it is at that moment.
bool folderExists(const TrackingJob& job) { return FileUtil::fileExists(job.getPath().toString()); }

QString pathText(const TrackingJob& job) { return QString::fromStdWString(job.getPath().toString()); }

} // namespace

AdminFolderView::AdminFolderView(QWidget* parent)
    : QWidget(parent)
    , form(std::make_unique<Ui::AdminFolderViewClass>())
    , pausedIcon(QStringLiteral(":/images/info-pause.png"))
    , activeIcon(QStringLiteral(":/images/info-resume.png"))
    , missingIcon(QStringLiteral(":/images/info-delete.png"))
{
    form->setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    QTreeWidget* list = form->folderList;
    list->setHeaderLabels({QStringLiteral("index"), tr("Name"), tr("Path"), tr("Tracking")});
    // The index column only carries each row's position in `jobs` and is never shown.
    list->setColumnHidden(INDEX_COLUMN, true);
    list->setColumnWidth(NAME_COLUMN, 150);
    list->setColumnWidth(PATH_COLUMN, 290);
    // The core server's order until the user sorts by a column.
    list->sortByColumn(INDEX_COLUMN, Qt::AscendingOrder);

    connect(list, &QTreeWidget::itemDoubleClicked, this, &AdminFolderView::openTrackedFolder);
    // A press both updates the buttons and passes the job's path to the main window.
    connect(list, &QTreeWidget::pressed, this, &AdminFolderView::setActionUiControls);
    connect(list, &QTreeWidget::pressed, this, &AdminFolderView::propagateSelectedObject);
    // The keyboard moves the selection too; the buttons follow it.
    connect(list, &QTreeWidget::itemSelectionChanged, this, &AdminFolderView::setActionUiControls);
    connect(form->addButton, &QToolButton::clicked, this, &AdminFolderView::addTrackingFolder);
    connect(form->removeButton, &QToolButton::clicked, this, &AdminFolderView::removeTrackingFolder);
    connect(form->restoreButton, &QToolButton::clicked, this, &AdminFolderView::restoreTrackingFolder);
    connect(form->pauseButton, &QToolButton::clicked, this, &AdminFolderView::pauseTracking);
    connect(form->resumeButton, &QToolButton::clicked, this, &AdminFolderView::resumeTracking);
    connect(form->openButton, &QToolButton::clicked, this, &AdminFolderView::openTrackedFolder);
    connect(form->configButton, &QToolButton::clicked, this, &AdminFolderView::configTrackingFolder);
    // Nothing is selected yet, so every button starts disabled.
    setActionUiControls();
}

AdminFolderView::~AdminFolderView() = default;

QWidget* AdminFolderView::dialogParent() { return window(); }

void AdminFolderView::refresh()
{
    refreshes.run([this] { reloadJobs(); });
}

void AdminFolderView::reloadJobs()
{
    std::vector<TrackingJob> read;
    try {
        read = callOffUiThread<TrackingJobManagerDelegate>([](TrackingJobManagerDelegate& manager) {
            std::vector<TrackingJob> list;
            manager.getAllTrackingJobs(list);
            return list;
        });
    } catch (const CommunicationException&) {
        // A failed read shows an empty list rather than keeping the old rows.
        read.clear();
    }
    showJobs(std::move(read));
}

void AdminFolderView::showJobs(std::vector<TrackingJob> newJobs)
{
    // The selection follows its job, not its row: the list may have changed meanwhile.
    const std::optional<TrackingJob> selected = selectedJob();
    jobs = std::move(newJobs);
    // addRow refills `shownStates` in the same order as `jobs`, so entry i always describes
    // jobs[i].
    shownStates.clear();
    form->folderList->clear();
    for (std::size_t i = 0; i < jobs.size(); ++i)
        addRow(static_cast<int>(i), jobs[i]);
    // Id 0 selects nothing, because selectJob only matches ids above 0; a job that is gone leaves
    // no selection.
    selectJob(selected ? selected->getId() : 0);
    setActionUiControls();
}

// The order of the checks decides which state wins: a paused job whose folder is gone shows as
// missing, and a paused job whose recording also stopped shows as paused.
AdminFolderView::RowState AdminFolderView::rowStateOf(const TrackingJob& job)
{
    if (!folderExists(job))
        return RowState::MISSING;
    if (job.isPaused())
        return RowState::PAUSED;
    // The tray said why; the row says that changes here are missing from the history.
    if (job.isRecordingStopped())
        return RowState::NOT_RECORDED;
    if (job.hasCheckoutLeftOut())
        return RowState::CHECKOUT_LEFT_OUT;
    return RowState::ACTIVE;
}

void AdminFolderView::addRow(int index, const TrackingJob& job)
{
    auto* row = new QTreeWidgetItem(form->folderList);
    // A number, so that the order of the index column is numeric; its text is "%1" all the same.
    row->setData(INDEX_COLUMN, Qt::DisplayRole, index);
    row->setText(NAME_COLUMN, QString::fromStdWString(job.getPath().getFileName()));
    row->setText(PATH_COLUMN, pathText(job));
    const RowState state = rowStateOf(job);
    // Recorded as shown, so rowsShow can tell when a row would now read differently.
    shownStates.push_back(state);
    switch (state) {
    case RowState::MISSING:
        row->setText(TRACKING_COLUMN, tr("missing path!"));
        row->setIcon(TRACKING_COLUMN, missingIcon);
        break;
    case RowState::PAUSED:
        row->setText(TRACKING_COLUMN, tr("paused"));
        row->setIcon(TRACKING_COLUMN, pausedIcon);
        break;
    case RowState::NOT_RECORDED:
        row->setText(TRACKING_COLUMN, tr("not recorded!"));
        row->setIcon(TRACKING_COLUMN, missingIcon);
        break;
    case RowState::CHECKOUT_LEFT_OUT:
        // Only the checkout is not recorded, as its notice said: the job is.
        row->setText(TRACKING_COLUMN, tr("active, a checkout in it left out"));
        row->setIcon(TRACKING_COLUMN, activeIcon);
        row->setToolTip(TRACKING_COLUMN, tr("A Subversion checkout of your own in this folder is left out of the "
                                            "history: nothing in it is recorded. Everything else in the folder "
                                            "is recorded."));
        break;
    case RowState::ACTIVE:
        row->setText(TRACKING_COLUMN, tr("active"));
        row->setIcon(TRACKING_COLUMN, activeIcon);
        break;
    }
}

void AdminFolderView::followJobs(std::vector<TrackingJob> current)
{
    // When nothing shown would change, no rows are rebuilt and the selection and scroll position
    // stay.
    if (!rowsShow(current))
        showJobs(std::move(current));
}

// Compares position by position: the same jobs in another order count as changed and rebuild the
// list.
bool AdminFolderView::rowsShow(const std::vector<TrackingJob>& current) const
{
    if (current.size() != jobs.size())
        return false;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i].getId() != jobs[i].getId() || !(current[i].getPath() == jobs[i].getPath())
            || rowStateOf(current[i]) != shownStates[i])
            return false;
    }
    return true;
}

void AdminFolderView::selectJob(int jobId)
{
    QTreeWidget* list = form->folderList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        // Reads the stored position from the row's text. After the user sorts by name, row 0 may
        // hold jobs[5], so the row's place in the tree can't be used.
        const auto index = static_cast<std::size_t>(row->text(INDEX_COLUMN).toInt());
        if (jobId > 0 && index < jobs.size() && jobs[index].getId() == jobId) {
            list->setCurrentItem(row);
            return;
        }
    }
    // No row matched, so the current item and the selection are both cleared.
    list->setCurrentItem(nullptr);
    list->clearSelection();
}

std::optional<TrackingJob> AdminFolderView::selectedJob(bool reRead)
{
    // Only the first selected row counts.
    const QList<QTreeWidgetItem*> selected = form->folderList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const int index = selected.front()->text(INDEX_COLUMN).toInt(&isNumber);
    // Text that isn't a number, or a position outside `jobs`, gives no job instead of a wrong one.
    if (!isNumber || index < 0 || static_cast<std::size_t>(index) >= jobs.size())
        return std::nullopt;
    TrackingJob job = jobs[static_cast<std::size_t>(index)];
    if (!reRead)
        return job;
    const TrackingJob fresh = callOffUiThread<TrackingJobManagerDelegate>(
        [id = job.getId()](TrackingJobManagerDelegate& manager) { return manager.getTrackingJob(id); });
    // If the fresh read is invalid, the stored copy is returned unchanged.
    if (!fresh.isValid())
        return job;
    // The list may have been reloaded while the job was read.
    for (TrackingJob& stored : jobs)
        if (stored.getId() == fresh.getId())
            stored = fresh;
    return fresh;
}

void AdminFolderView::setActionUiControls()
{
    const std::optional<TrackingJob> job = selectedJob();
    // False when no job is selected, which turns every folder command off.
    const bool exists = job && folderExists(*job);
    form->removeButton->setEnabled(job.has_value());
    // Restore is offered only for a selected job whose folder is gone.
    form->restoreButton->setEnabled(job && !exists);
    // Pause and resume need the folder to exist, and need the job active or paused.
    form->pauseButton->setEnabled(exists && job->isActive());
    form->resumeButton->setEnabled(exists && job->isPaused());
    form->openButton->setEnabled(exists);
    form->configButton->setEnabled(exists);
}

void AdminFolderView::propagateSelectedObject()
{
    if (const std::optional<TrackingJob> job = selectedJob())
        ZBMainWindow::instance().setPath(job->getPath());
}

void AdminFolderView::openTrackedFolder()
{
    const std::optional<TrackingJob> job = selectedJob();
    if (!job || !folderExists(*job))
        return;
    ZBMainWindow& window = ZBMainWindow::instance();
    window.setPath(job->getPath());
    window.showHistoryBrowser();
}

void AdminFolderView::addTrackingFolder()
{
    try {
        StartTrackingDialog dialog(dialogParent());
        dialog.setOptions(callOffUiThread<TrackingJobManagerDelegate>(
            [](TrackingJobManagerDelegate& manager) { return manager.getDefaultTrackingOptions(); }));
        bool asked = false;
        // `asked` records that the user tried to start tracking: refresh runs after any attempt,
        // whether it succeeded or was refused, and a dialog cancelled without an attempt skips it.
        dialog.setAcceptance([&] {
            asked = true;
            return startTracking(dialog);
        });
        dialog.execDialog();
        if (asked)
            refresh();
    } catch (const CommunicationException&) {
        showOperationFailed(this);
    }
}

// A refusal is shown over the dialog, which stays open with what the user typed.
bool AdminFolderView::startTracking(StartTrackingDialog& dialog)
{
    try {
        int newJobId = 0;
        const ErrorData result = delegate.createTrackingJob(dialog.getFolder(), dialog.getOptions(), newJobId);
        showResultError(result, &dialog);
        // Code 0 means the job was created and the dialog may close; any other code keeps it open.
        return result.code == 0;
    } catch (const CommunicationException&) {
        showOperationFailed(&dialog);
        return false;
    }
}

void AdminFolderView::configTrackingFolder()
{
    try {
        TrackingOptionsDialog dialog(dialogParent());
        // Re-read so that the dialog starts from the server's current options; a failed read lands
        // in the catch below.
        std::optional<TrackingJob> job = selectedJob(true);
        if (!job)
            return;
        dialog.setOptions(job->getOptions());
        // Cancel, or options left as they were, sends nothing.
        if (dialog.exec() != QDialog::Accepted || !dialog.isModified())
            return;
        const TrackingOptions options = dialog.getOptions();
        QMessageBox::information(
            this, QStringLiteral("Chronodex"),
            tr("The filter options have been modified.\nI will now re-scan the folder and track matching files."));
        job->setOptions(options);
        // The local copies take the new options too, so they are current before the next refresh.
        for (TrackingJob& stored : jobs)
            if (stored.getId() == job->getId())
                stored.setOptions(options);
        showResultError(delegate.setTrackingOptions(*job), this);
    } catch (const CommunicationException&) {
        showOperationFailed(this);
    }
}

bool AdminFolderView::confirmRemoval(const TrackingJob& job)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("QObject", "Chronodex"),
                    QCoreApplication::translate("QObject",
                                                "Are you sure you want to stop tracking this folder?\n%1\n"
                                                "The current folder content will remain unchanged,\n"
                                                "but all your history data will be lost!")
                        .arg(pathText(job)),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // Plain text, so the path's characters are never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Enter cancels; only an explicit Ok removes the job and its history.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void AdminFolderView::removeTrackingFolder()
{
    // A copy: the list may be reloaded while the question is open.
    const std::optional<TrackingJob> job = selectedJob();
    if (!job || !confirmRemoval(*job))
        return;
    // Every failure is told with its reason, and so is what of the working copy is left for later.
    ErrorData why;
    // Returns whether the job was removed and fills `why` in both cases.
    const bool removed = delegate.stopDeleteTrackingJob(job->getId(), &why);
    // The list is reloaded before any message, so it shows what is left whatever the outcome.
    refresh();
    if (!removed)
        showResultError(why.code != 0 ? why : ErrorData(1, L""), this);
    else if (!why.message.empty())
        showPlainWarning(this, QString::fromStdWString(why.message));
}

void AdminFolderView::restoreTrackingFolder()
{
    const std::optional<TrackingJob> job = selectedJob();
    if (!job || folderExists(*job))
        return;
    try {
        // A separate delegate object does the restore.
        GUITrackingJobManagerDelegate restorer;
        if (restorer.restoreTrackingJob(*job))
            refresh();
        else
            showOperationFailed(dialogParent());
    } catch (const CommunicationException&) {
        // Dropped: nothing changed.
    }
}

void AdminFolderView::pauseTracking()
{
    const std::optional<TrackingJob> job = selectedJob();
    if (!job)
        return;
    try {
        callOffUiThread<TrackingJobManagerDelegate>(
            [id = job->getId()](TrackingJobManagerDelegate& manager) { manager.pauseTrackingJob(id); });
    } catch (const CommunicationException&) {
        // Dropped; the refresh shows the job as it is.
    }
    // Refreshes even after a failure.
    refresh();
}

void AdminFolderView::resumeTracking()
{
    const std::optional<TrackingJob> job = selectedJob();
    if (!job)
        return;
    delegate.resumeTrackingJob(job->getId());
    refresh();
}
