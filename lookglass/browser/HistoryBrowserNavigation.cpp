// The history browser's navigation: which folder or file it shows and how the user moves
// between them.
#include "lookglass/browser/BrowserCall.h"
#include "lookglass/browser/FolderComboBox.h"
#include "lookglass/browser/HistoryBrowserWidget.h"

#include "ui_HistoryBrowserWidget.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TimeUtil.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <algorithm>

namespace {

QString textOf(const FileLocation& location) { return QString::fromStdWString(location.toString()); }

// A box item's level is kept in its UserRole data: 0 for a tracked folder, 1 and deeper for the
// folders inserted below one.
int levelOf(const QComboBox& box, int index) { return box.itemData(index, Qt::UserRole).toInt(); }

} // namespace

// A path that no tracked folder holds (its tracking was stopped, or the repository moved) has no
// history: the page stays where its refresh put it.
void HistoryBrowserWidget::showPath(const FileLocation& path)
{
    if (isInTrackedFolder(path))
        browseToAppendingHistory(textOf(path));
}

bool HistoryBrowserWidget::isInTrackedFolder(const FileLocation& path) const
{
    // False for any path when no folder is tracked.
    return std::any_of(trackedFolders.begin(), trackedFolders.end(),
                       [&path](const TrackingJob& job) { return job.contains(path); });
}

void HistoryBrowserWidget::refresh()
{
    // The back and forward history starts anew, and the folder box and trackedFolders are filled
    // again from the server; a current path that no tracked folder holds any more is dropped.
    browseList.clear();
    browsePosition = 0;
    fillFolderComboBox();
    if (!isInTrackedFolder(currentPath))
        currentPath.clear();
    if (currentPath.isEmpty() && trackedFolders.empty()) {
        showEmptyHistory();
        return;
    }
    if (currentPath.isEmpty()) {
        // With no current path the first tracked folder is shown; it is a top level, so there is
        // nothing to go up to.
        browseToAppendingHistory(textOf(trackedFolders.front().getPath()));
        form->upButton->setEnabled(false);
    } else {
        // Forced, since the path equals currentPath and would otherwise be skipped.
        browseToAppendingHistory(textOf(currentPath), true);
    }
    // A refresh always shows the newest state.
    selectVersion(currentModel->versionCount() - 1);
}

// Nothing tracked: nothing of what was shown before stays on the screen.
void HistoryBrowserWidget::showEmptyHistory()
{
    // With the model cleared, updateView reads no versions: last is -1, so the slider is disabled
    // with a maximum of 0.
    folderModel.clear();
    currentModel = &folderModel;
    showingFile = 0;
    form->stackedHistoryList->setCurrentWidget(form->dirHistoryPage);
    updateView(true);
    form->upButton->setEnabled(false);
    updateBackForward();
    setActionUiControls();
}

void HistoryBrowserWidget::browseToAppendingHistory(const QString& path, bool forceUpdate, PathType pathType)
{
    const FileLocation location(path.toStdWString());
    // While `updating` is set the box is being filled or rebuilt by code and its text signals must
    // not browse; a path already shown is not browsed again unless forced.
    if (!forceUpdate && (updating || location == currentPath))
        return;
    // Showing the same path again keeps its page kind instead of asking again.
    if (location == currentPath && pathType == DECIDE_PATH)
        pathType = showingFile ? FILE_PATH : FOLDER_PATH;
    // Forward entries past the position are cut: list [A, B, C] at position 0 becomes [A], then D
    // is appended to give [A, D] at position 1. A path equal to the last entry is not added twice.
    if (browsePosition < browseList.size())
        browseList.erase(browseList.begin() + browsePosition + 1, browseList.end());
    if (browseList.isEmpty() || browseList.last() != path)
        browseList.append(path);
    browsePosition = browseList.size() - 1;
    browseTo(location, pathType);
}

void HistoryBrowserWidget::browseTo(const FileLocation& location, PathType pathType)
{
    // Moving up and down the tree stays at the same point in time; elsewhere starts afresh.
    std::int64_t date = 0;
    // A date of 0 means none is kept, and the model is given no date after setPath.
    if (location.isParentOf(currentPath) || currentPath.isParentOf(location))
        date = currentModel->selectedDate();
    // currentPath, showingFile and currentModel are set before updateBreadcrumb and updateView,
    // which read them.
    currentPath = location;
    const bool folder = pathType == FOLDER_PATH || (pathType == DECIDE_PATH && isFolderPath(location, date));
    showingFile = folder ? 0 : 1;
    currentModel = folder ? static_cast<TreeViewModel*>(&folderModel) : static_cast<TreeViewModel*>(&fileModel);
    currentModel->setPath(location.toString());
    if (date != 0)
        currentModel->selectDate(date);
    updateBreadcrumb();
    updateView(true);
    setActionUiControls();
    form->stackedHistoryList->setCurrentWidget(showingFile ? form->fileHistoryPage : form->dirHistoryPage);
}

bool HistoryBrowserWidget::isFolderPath(const FileLocation& location, std::int64_t date)
{
    // A path on disk decides by itself; otherwise the repository is asked at the chosen time, and
    // a failed call treats the path as a folder.
    if (FileUtil::fileExists(location.toString()))
        return location.isDirectory();
    // Without a point in time the newest state decides, not the start of the clock.
    const std::int64_t when = date != 0 ? date : TimeUtil::now();
    try {
        return callOffUiThread([path = location.toString(), when] {
            RepositoryBrowserDelegate browser;
            return browser.isDirectory(TrackedObjectRecord(path), static_cast<std::uint32_t>(when));
        });
    } catch (const CommunicationException&) {
        return true;
    }
}

void HistoryBrowserWidget::fillFolderComboBox()
{
    // `updating` keeps the box's clear and addItem signals from starting a browse.
    updating = true;
    trackedFolders.clear();
    folderBox->clear();
    try {
        const std::vector<TrackingJob> jobs = callOffUiThread([] {
            TrackingJobManagerDelegate jobDelegate;
            std::vector<TrackingJob> list;
            jobDelegate.getAllTrackingJobs(list);
            return list;
        });
        // Jobs whose folder is missing are left out of both trackedFolders and the box, so with no
        // inserted levels a tracked folder's box index equals its index in trackedFolders, which
        // insertPathChain relies on.
        for (const TrackingJob& job : jobs) {
            if (!FileUtil::fileExists(job.getPath().toString()))
                continue;
            trackedFolders.push_back(job);
            folderBox->addItem(folderIcon, textOf(job.getPath()), 0);
        }
    } catch (const CommunicationException&) {
        // An empty box: the refresh shows the empty history.
    }
    updating = false;
}

void HistoryBrowserWidget::updateBreadcrumb()
{
    const QString text = textOf(currentPath);
    // Three cases: the box already shows the path, the path is one of its entries, or the chain
    // below its tracked folder must be built.
    if (folderBox->currentText() == text) {
        removeFolderLevels(currentFolderLevel() + 1);
    } else if (const int found = folderBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive); found >= 0) {
        // The browse this starts finds the path shown and does nothing.
        folderBox->setCurrentIndex(found);
        removeFolderLevels(currentFolderLevel() + 1);
    } else {
        // The rebuild starts from the tracked folders alone; `updating` keeps the box's change of
        // current item from browsing.
        updating = true;
        removeFolderLevels(1);
        const auto tracked = std::find_if(trackedFolders.begin(), trackedFolders.end(),
                                          [this](const TrackingJob& job) { return job.contains(currentPath); });
        if (tracked != trackedFolders.end())
            insertPathChain(static_cast<int>(tracked - trackedFolders.begin()));
        updating = false;
        // A path no tracked folder holds leaves the up, back and forward buttons as they were.
        if (tracked == trackedFolders.end())
            return;
    }
    form->upButton->setEnabled(currentFolderLevel() != 0);
    updateBackForward();
}

// The folders from the tracked folder at `trackedIndex` down to the current path, each right
// after its parent; the current path becomes the box's current item.
void HistoryBrowserWidget::insertPathChain(int trackedIndex)
{
    // The walk stops at the tracked folder's path length: tracked "/d" and current "/d/a/b" give
    // the chain ["/d/a/b", "/d/a"], inserted as "/d/a" at level 1 and "/d/a/b" at level 2 right
    // after "/d". When the current path is the tracked folder, the chain is empty and the tracked
    // folder becomes current.
    const std::size_t trackedLength = trackedFolders[static_cast<std::size_t>(trackedIndex)].getPath().toString().size();
    std::vector<FileLocation> chain;
    for (FileLocation step = currentPath; step.toString().size() > trackedLength; step = step.getParent())
        chain.push_back(step);
    const int depth = static_cast<int>(chain.size());
    for (int level = 1; level <= depth; ++level) {
        const FileLocation& entry = chain[static_cast<std::size_t>(depth - level)];
        const QIcon& icon = level == depth && showingFile ? fileIcon : folderIcon;
        folderBox->insertItem(trackedIndex + level, icon, textOf(entry), level);
    }
    folderBox->setCurrentIndex(trackedIndex + depth);
}

int HistoryBrowserWidget::currentFolderLevel() const
{
    // An invalid current index has no data and reads as level 0.
    return static_cast<int>(folderBox->itemData(folderBox->currentIndex(), Qt::UserRole).toUInt());
}

void HistoryBrowserWidget::removeFolderLevels(int level)
{
    // Backwards, so a removal does not shift the items still to be checked. Level 1 removes every
    // inserted folder and keeps the tracked ones.
    for (int index = folderBox->count() - 1; index >= 0; --index) {
        if (levelOf(*folderBox, index) >= level)
            folderBox->removeItem(index);
    }
}

void HistoryBrowserWidget::updateBackForward()
{
    // Back needs an entry before the position, forward one after it.
    const bool several = browseList.size() > 1;
    form->backButton->setEnabled(several && browsePosition > 0);
    form->forwardButton->setEnabled(several && browsePosition < browseList.size() - 1);
}

void HistoryBrowserWidget::browseBack()
{
    if (browseList.isEmpty() || browsePosition <= 0)
        return;
    --browsePosition;
    // browseTo, not browseToAppendingHistory, so moving through the history does not change it;
    // the page kind is decided again.
    browseTo(FileLocation(browseList[browsePosition].toStdWString()), DECIDE_PATH);
}

void HistoryBrowserWidget::browseForward()
{
    if (browseList.isEmpty() || browsePosition >= browseList.size() - 1)
        return;
    ++browsePosition;
    browseTo(FileLocation(browseList[browsePosition].toStdWString()), DECIDE_PATH);
}

void HistoryBrowserWidget::browseUp()
{
    // Level 0 is a tracked folder, the top of the box: there is no going above it.
    if (currentFolderLevel() <= 0)
        return;
    browseToAppendingHistory(textOf(currentPath.getParent()));
}

void HistoryBrowserWidget::viewHistory()
{
    const std::optional<SelectedItem> item = selectedItem();
    if (item && item->canBeActedOn())
        browseToAppendingHistory(textOf(item->object.getPath()));
}

void HistoryBrowserWidget::openTrackedObject(const QModelIndex& index)
{
    const int row = folderProxy.mapToSource(index).row();
    const std::vector<int> selected = selectedRows();
    // A row absent at the selected point cannot be selected, so an earlier selection can still
    // be there: the double-clicked row decides.
    if (std::find(selected.begin(), selected.end(), row) != selected.end()) {
        // The browse for a selected folder waits on a zero-time single-shot timer, so it runs from
        // the event loop after this double-click handler returns; a file is opened at once.
        if (currentModel->isDirectoryAtRow(firstSelectedRow()))
            deferTimer.start(0);
        else
            viewTrackedObject();
        return;
    }
    // A double-clicked folder outside the selection is browsed as a folder; a file outside it does
    // nothing.
    if (row >= 0 && folderModel.isDirectoryAtRow(row)) {
        if (const TrackedObjectRecord* object = folderModel.objectAtRow(row))
            browseToAppendingHistory(textOf(object->getPath()), false, FOLDER_PATH);
    }
}

void HistoryBrowserWidget::browseToSelected()
{
    const std::optional<SelectedItem> item = selectedItem();
    if (!item || !item->object.isValid())
        return;
    // The page kind comes from the model's row instead of asking the disk or repository.
    browseToAppendingHistory(textOf(item->object.getPath()), false,
                             currentModel->isDirectoryAtRow(item->row) ? FOLDER_PATH : FILE_PATH);
}
