// The history browser following what changes elsewhere while it is in sight: new revisions of
// what it shows, a job paused, resumed or stopped, tracked folders that came or went.
#include "lookglass/browser/HistoryBrowserWidget.h"

#include "lookglass/widgets/QDragableTreeView.h"

#include "zbcommon/FileUtil.h"

#include <QScrollBar>

#include <algorithm>

namespace {

// Pointers into `jobs` in its order, leaving out jobs whose path does not exist; they are valid
// only while `jobs` lives.
std::vector<const TrackingJob*> jobsOnDisk(const std::vector<TrackingJob>& jobs)
{
    std::vector<const TrackingJob*> onDisk;
    for (const TrackingJob& job : jobs)
        if (FileUtil::fileExists(job.getPath().toString()))
            onDisk.push_back(&job);
    return onDisk;
}

} // namespace

std::optional<FileLocation> HistoryBrowserWidget::followedRevisionPath() const
{
    // No path is followed away from the newest point. The file page follows its own path; the
    // folder page follows the tracked folder holding it, or an empty location when none does.
    if (!showsNewestPoint())
        return std::nullopt;
    if (showingFile)
        return currentPath;
    // The folder list reads the history of the whole tracked folder.
    const auto tracked = std::find_if(trackedFolders.begin(), trackedFolders.end(),
                                      [this](const TrackingJob& job) { return job.contains(currentPath); });
    return tracked != trackedFolders.end() ? tracked->getPath() : FileLocation();
}

// Called with the server's jobs and the newest revision of `revisionPath`; it acts only at the
// newest point, so a user looking at an older point is not moved.
void HistoryBrowserWidget::followServerState(const std::vector<TrackingJob>& jobs, const FileLocation& revisionPath,
                                             std::optional<int> newestRevision)
{
    if (!showsNewestPoint())
        return;
    // A changed folder list rebuilds the page through refresh, which refills trackedFolders
    // itself.
    if (trackedFoldersDiffer(jobs)) {
        refresh();
        return;
    }
    // Compared against the old trackedFolders, so it must come before they are replaced below.
    const bool stateChanged = shownJobStateDiffers(jobs);
    const std::optional<FileLocation> followed = followedRevisionPath();
    // Grown only when the report is for the path followed and its newest revision differs from the
    // one last read: the model read 41, the server reports 42, and the list reloads.
    const bool grown = newestRevision && followed && revisionPath == *followed
        && *newestRevision != currentModel->newestRevisionRead();
    // The copies now hold the new paused and stopped states, so the next report is compared
    // against these.
    trackedFolders.clear();
    for (const TrackingJob* job : jobsOnDisk(jobs))
        trackedFolders.push_back(*job);
    if (stateChanged || grown)
        reloadAtNewestPoint();
}

// The folder box holds the tracked folders that exist on disk, in the core server's order.
bool HistoryBrowserWidget::trackedFoldersDiffer(const std::vector<TrackingJob>& jobs) const
{
    // Compared position by position on id and path, so the same folders in another order count as
    // a change.
    const std::vector<const TrackingJob*> onDisk = jobsOnDisk(jobs);
    if (onDisk.size() != trackedFolders.size())
        return true;
    for (std::size_t i = 0; i < onDisk.size(); ++i)
        if (onDisk[i]->getId() != trackedFolders[i].getId() || !(onDisk[i]->getPath() == trackedFolders[i].getPath()))
            return true;
    return false;
}

bool HistoryBrowserWidget::shownJobStateDiffers(const std::vector<TrackingJob>& jobs) const
{
    // Only the first tracked folder holding the current path decides; a job no longer reported
    // gives false.
    for (const TrackingJob& shown : trackedFolders) {
        if (!shown.contains(currentPath))
            continue;
        const auto now = std::find_if(jobs.begin(), jobs.end(),
                                      [&shown](const TrackingJob& job) { return job.getId() == shown.getId(); });
        return now != jobs.end()
            && (now->isPaused() != shown.isPaused() || now->isRecordingStopped() != shown.isRecordingStopped());
    }
    return false;
}

// The list shown read again at its newest point, its selected items and its scroll position kept.
void HistoryBrowserWidget::reloadAtNewestPoint()
{
    // Selected items are kept as records, not rows, since the reload can move them; the folder
    // page selects them again afterwards, and the file page gets its current row back from
    // updateView.
    std::vector<TrackedObjectRecord> selected;
    for (const SelectedItem& item : selectedItems())
        selected.push_back(item.object);
    QTreeView* list = showingFile ? static_cast<QTreeView*>(fileList) : static_cast<QTreeView*>(folderList);
    // The scroll value is read before the reload and set back last, after the reselection.
    const int scrolled = list->verticalScrollBar()->value();
    currentModel->reload();
    updateView(true);
    if (!showingFile)
        selectFolderObjects(selected);
    list->verticalScrollBar()->setValue(scrolled);
    setActionUiControls();
}

void HistoryBrowserWidget::selectFolderObjects(const std::vector<TrackedObjectRecord>& objects)
{
    // Objects with no row, or whose row is absent at the selected point, are skipped. Column 1 is
    // used since column 0 is hidden, and the source index is mapped through the sorting proxy the
    // view shows. The first object selected becomes current without changing the selection.
    QItemSelectionModel* selection = folderList->selectionModel();
    for (const TrackedObjectRecord& object : objects) {
        const int row = rowOfObject(object);
        if (row < 0 || !rowPresentAtSelection(row))
            continue;
        const QModelIndex shown = folderProxy.mapFromSource(folderModel.index(row, 1));
        selection->select(shown, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!selection->currentIndex().isValid())
            selection->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
    }
}
