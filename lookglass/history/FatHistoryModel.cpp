/*
 * Builds a folder's time line from the core server's revisions. It reads every revision of the
 * tracking job, appends the entries of copied folders to the revisions that copied them, keeps
 * only revisions touching the folder's direct children or the folder itself, and turns each kept
 * revision, or only each tag revision in tagged-only mode, into a HistoryPoint. Points store state
 * changes plus a full checkpoint every CHECKPOINT_INTERVAL points; itemStatesAt replays changes
 * from a checkpoint or from the point asked last into one cached state list, which rebuilding the
 * points discards.
 */
#include "lookglass/history/FatHistoryModel.h"

#include "lookglass/history/EntryAction.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The item's new state at the point, kept in the running states too.
void changeState(HistoryPoint& point, std::vector<ItemState>& states, int k, ItemState state)
{
    // An item changed twice in one revision appears twice in changedItems and stateChanges; on
    // replay the later change wins.
    point.changedItems.push_back(k);
    states[static_cast<std::size_t>(k)] = state;
    point.stateChanges.emplace_back(k, std::move(state));
}

// The entries of `source` below `sourceFolder` that a copy of that folder to `target` brings
// along, re-rooted under the target.
std::vector<RevisionEntry> copiedEntries(const RevisionInfo& source, const FileLocation& sourceFolder,
                                         const std::wstring& target)
{
    // Only added or carried entries below the source folder are copied, with the source folder's
    // prefix replaced by the target. Example: source folder /p/a (length 4), entry /p/a/x.txt and
    // target /q/b give /q/b/x.txt; the copy keeps every other field of the entry, its action
    // included.
    const std::size_t prefixLength = sourceFolder.toString().size();
    std::vector<RevisionEntry> copies;
    for (const RevisionEntry& entry : source.getEntries()) {
        const int action = entry.getAction();
        if ((action != ACTION_ADDED && action != ACTION_CARRIED) || !sourceFolder.isParentOf(entry.getRepositoryPath()))
            continue;
        const std::wstring below = entry.getRepositoryPath().toString();
        RevisionEntry copy = entry;
        // A path no longer than the prefix is re-rooted at the target itself.
        copy.setPath(FileLocation(target + (prefixLength <= below.size() ? below.substr(prefixLength) : std::wstring())));
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

// The job and object delegates made here live only for the build.
FatHistoryModel::FatHistoryModel(const std::wstring& path, RepositoryBrowserDelegate& browser, bool taggedOnly)
{
    TrackedObjectManagerDelegate objects;
    TrackingJobManagerDelegate jobs;
    build(path, browser, jobs, objects, taggedOnly);
}

FatHistoryModel::FatHistoryModel(const std::wstring& path, RepositoryBrowserDelegate& browser,
                                 TrackingJobManagerDelegate& jobs, TrackedObjectManagerDelegate& objects,
                                 bool taggedOnly)
{
    build(path, browser, jobs, objects, taggedOnly);
}

// Items are registered in order of their first entry, oldest revision first, so row order follows
// first appearance; the folder's own entries never become items. The states start at the defaults
// and the points are built for the mode given.
void FatHistoryModel::build(const std::wstring& path, RepositoryBrowserDelegate& browser,
                            TrackingJobManagerDelegate& jobs, TrackedObjectManagerDelegate& objects, bool taggedOnly)
{
    folder_ = FileLocation(path);
    taggedOnly_ = taggedOnly;
    nextItemIndex_ = 0;
    job_ = jobs.getTrackingForJob(folder_);
    const TrackedObjectRecord folderRecord = browser.getTrackedObject(FileLocation(folder_.toString()));
    {
        std::vector<RevisionInfo> newestFirst;
        // The revisions read are the job root's, so a copy's source revision, wherever in the job
        // it lies, is in the list carryOverCopies searches.
        browser.getAllDirectoryRevisions(TrackedObjectRecord(job_.getPath().toString()), newestFirst);
        // The list is newest first: its first element holds the highest revision read, -1 when
        // none.
        newestRevisionRead_ = newestFirst.empty() ? -1 : newestFirst.front().getRevision();
        carryOverCopies(newestFirst);
        // keepFolderRevisions empties each revision's entries once read, so it must run after
        // carryOverCopies.
        keepFolderRevisions(newestFirst);
    }
    browser.getAllDirectoryTags(folderRecord, tags_);
    for (const RevisionInfo& revision : revisions_)
        for (const RevisionEntry& entry : revision.getEntries())
            if (!(entry.getPath() == folder_))
                addItem(entry.getPath(), objects);
    defaultStates_.assign(items_.size(), ItemState{});
    if (taggedOnly_)
        buildTaggedPoints();
    else
        buildAllPoints();
}

// Walks from the oldest revision to the newest, so when a copy is met its source revision already
// holds the entries carried into it by earlier copies and chained copies come along too. Only
// sources at larger positions, that is older revisions, are used; one revision number may sit at
// several positions.
void FatHistoryModel::carryOverCopies(std::vector<RevisionInfo>& newestFirst)
{
    std::unordered_map<int, std::vector<std::size_t>> positionsOfNumber;
    for (std::size_t i = 0; i < newestFirst.size(); ++i)
        positionsOfNumber[newestFirst[i].getRevision()].push_back(i);

    for (std::size_t current = newestFirst.size(); current-- > 0;) {
        std::vector<RevisionEntry>& entries = newestFirst[current].getEntries();
        // Entries appended to this revision below are not rescanned for copies.
        const std::size_t visited = entries.size();
        for (std::size_t e = 0; e < visited; ++e) {
            if (entries[e].getAction() != ACTION_ADDED || entries[e].getCopyFromRevision() < 1)
                continue;
            const auto sources = positionsOfNumber.find(entries[e].getCopyFromRevision());
            if (sources == positionsOfNumber.end())
                continue;
            // Copied into locals before the insert below, which may move the entries and
            // invalidate references into them.
            const FileLocation sourceFolder = entries[e].getCopyFromPath();
            const std::wstring target = entries[e].getPath().toString();
            for (const std::size_t source : sources->second) {
                if (source <= current)
                    continue;
                std::vector<RevisionEntry> copies = copiedEntries(newestFirst[source], sourceFolder, target);
                entries.insert(entries.end(), std::make_move_iterator(copies.begin()),
                               std::make_move_iterator(copies.end()));
            }
        }
    }
}

bool FatHistoryModel::isFolderEntry(const RevisionEntry& entry) const
{
    const int action = entry.getAction();
    return (action == ACTION_DELETED || action == ACTION_ADDED) && entry.getPath() == folder_;
}

// Turns the newest-first list into revisions_, oldest first. A revision is kept when it touches a
// direct child of the folder, then holding just those child entries, or when it adds or deletes
// the folder itself; the folder entry is kept only when there are no child entries and its
// copy-from revision is 0.
void FatHistoryModel::keepFolderRevisions(std::vector<RevisionInfo>& newestFirst)
{
    revisions_.clear();
    for (std::size_t i = newestFirst.size(); i-- > 0;) {
        RevisionInfo& revision = newestFirst[i];
        std::vector<RevisionEntry> children;
        // Points into the revision's entries, which are moved from but not erased, so it stays
        // valid until the swap below.
        const RevisionEntry* folderEntry = nullptr;
        for (RevisionEntry& entry : revision.getEntries()) {
            if (entry.getPath().getParent() == folder_)
                children.push_back(std::move(entry));
            else if (isFolderEntry(entry))
                folderEntry = &entry;
        }
        if (children.empty() && !folderEntry)
            continue;
        RevisionInfo kept;
        kept.assign(revision);
        if (!children.empty())
            kept.getEntries() = std::move(children);
        else if (folderEntry->getCopyFromRevision() == 0)
            kept.getEntries().push_back(*folderEntry);
        revisions_.push_back(std::move(kept));
        // The full history can be large: give each revision's memory back once it is read.
        std::vector<RevisionEntry>().swap(revision.getEntries());
    }
}

// Items are keyed by file name only, so two paths with the same name share one item.
int FatHistoryModel::itemIndexOf(const FileLocation& path) const
{
    const auto found = itemIndex_.find(path.getFileName());
    return found == itemIndex_.end() ? -1 : found->second;
}

// A known name returns its index without asking the sync state again; a new item takes the next
// index and its position in items_.
int FatHistoryModel::addItem(const FileLocation& path, TrackedObjectManagerDelegate& objects)
{
    const std::wstring key = path.getFileName();
    if (const auto found = itemIndex_.find(key); found != itemIndex_.end())
        return found->second;
    itemIndex_.emplace(key, nextItemIndex_);
    HistoryItem item;
    item.object = TrackedObjectRecord(path.toString());
    bool inSync = true;
    try {
        objects.isInSync(item.object, inSync);
    } catch (const CommunicationException&) {
        // The delegate has logged it; the item counts as in sync.
    }
    item.syncState = inSync ? HistoryItem::IN_SYNC : HistoryItem::OUT_OF_SYNC;
    items_.push_back(std::move(item));
    return nextItemIndex_++;
}

// Example: tags at revisions 3 and 7; for revision 9 lower_bound is the end and the walk tries 7,
// then 3; for revision 7 it starts at 3. A key below 1 ends the walk; the text is the second of
// the pair stored for the path.
std::wstring FatHistoryModel::tagText(int revision, const FileLocation& path) const
{
    // The tagged revisions below N, nearest first: the map holds only revisions with tags.
    for (auto it = tags_.lower_bound(revision); it != tags_.begin();) {
        --it;
        if (it->first < 1)
            break;
        const auto found = it->second.find(path);
        if (found != it->second.end())
            return found->second.second;
    }
    return {};
}

void FatHistoryModel::appendPoint(HistoryPoint point, const std::vector<ItemState>& states)
{
    // points_.size() is the new point's index here, and the states already hold that point's
    // changes.
    if (points_.size() % CHECKPOINT_INTERVAL == 0)
        checkpoints_.push_back(states);
    points_.push_back(std::move(point));
}

// cachedIndex_ is reset so no states from the old points are handed out; the running states start
// at the defaults and fillPoint updates them revision by revision.
void FatHistoryModel::buildPoints(std::size_t expected, const PointFiller& fillPoint)
{
    points_.clear();
    checkpoints_.clear();
    cachedIndex_ = -1;
    points_.reserve(expected);
    std::vector<ItemState> states = defaultStates_;
    for (const RevisionInfo& revision : revisions_) {
        HistoryPoint point;
        point.date = revision.getDate();
        point.revisionNumber = revision.getRevision();
        if (fillPoint(revision, point, states))
            appendPoint(std::move(point), states);
    }
}

// Every kept revision becomes a point. An item's version counts its changes since the folder
// itself was last added or deleted: such an entry resets all states and versions and marks every
// item changed. Example: an item changed in three revisions shows versions 1, 2, 3; after a folder
// reset its next change shows 1 again.
void FatHistoryModel::buildAllPoints()
{
    std::vector<int> builtVersions(items_.size(), 0); // each item's version in the last point built
    buildPoints(revisions_.size(), [&](const RevisionInfo& revision, HistoryPoint& point,
                                       std::vector<ItemState>& states) {
        const bool tagRevision = revision.isTagRevision();
        const auto& entries = revision.getEntries();
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (isFolderEntry(entries[j])) {
                states = defaultStates_;
                for (int k = 0; k < static_cast<int>(items_.size()); ++k)
                    point.changedItems.push_back(k);
                point.folderExists = entries[j].getAction() != ACTION_DELETED;
                point.resetsAll = true;
                point.stateChanges.clear();
                // Changes recorded earlier in this revision are dropped and later entries ignored,
                // so replaying resetsAll yields the defaults.
                break;
            }
            const int k = itemIndexOf(entries[j].getPath());
            if (k < 0)
                continue;
            ItemState state;
            // Two entries for one item in the same revision get the same version, since
            // builtVersions is updated only after the revision.
            state.version = builtVersions[static_cast<std::size_t>(k)] + 1;
            state.entryIndex = static_cast<int>(j);
            if (tagRevision)
                state.tagText = tagText(revision.getRevision(), entries[j].getPath());
            state.revision = &revision;
            changeState(point, states, k, std::move(state));
        }
        if (point.resetsAll)
            std::fill(builtVersions.begin(), builtVersions.end(), 0);
        for (const auto& [k, state] : point.stateChanges)
            builtVersions[static_cast<std::size_t>(k)] = state.version;
        return true;
    });
}

// Only tag revisions become points, but an item's counter advances on every revision that touches
// it, so its version at a tag point counts all earlier changes. Example: changed in revisions 4
// and 6, then again in tag revision 8, gives version 3 at that point.
void FatHistoryModel::buildTaggedPoints()
{
    std::vector<int> counters(items_.size(), 0);
    // tags_.size() is only the reservation size for points_.
    buildPoints(tags_.size(), [&](const RevisionInfo& revision, HistoryPoint& point, std::vector<ItemState>& states) {
        const bool tagRevision = revision.isTagRevision();
        const auto& entries = revision.getEntries();
        for (std::size_t j = 0; j < entries.size(); ++j) {
            const int k = itemIndexOf(entries[j].getPath());
            if (k < 0)
                continue;
            const int counter = ++counters[static_cast<std::size_t>(k)];
            if (!tagRevision)
                continue;
            const std::wstring tag = tagText(revision.getRevision(), entries[j].getPath());
            changeState(point, states, k, {counter, static_cast<int>(j), tag, &revision});
        }
        return tagRevision;
    });
}

// The same mode keeps the points; otherwise they are rebuilt, and any index into the old points
// loses its meaning.
void FatHistoryModel::setTaggedOnly(bool taggedOnly)
{
    if (taggedOnly == taggedOnly_)
        return;
    taggedOnly_ = taggedOnly;
    if (taggedOnly_)
        buildTaggedPoints();
    else
        buildAllPoints();
}

// Unions the changed items of the points after the lower index up to the higher one, so moving
// either way between two points reports the same rows. Example: from 2 to 5 reads points 3, 4 and
// 5; from -1 to 0 reads point 0; equal indexes give nothing. The unsigned cast rejects a negative
// high index together with one at or past count().
std::set<int> FatHistoryModel::changedItems(int from, int to) const
{
    const int low = std::max(std::min(from, to), -1);
    const int high = std::max(from, to);
    std::set<int> changed;
    if (low == high || static_cast<unsigned>(high) >= static_cast<unsigned>(count()))
        return changed;
    for (int p = low + 1; p <= high; ++p)
        changed.insert(points_[static_cast<std::size_t>(p)].changedItems.begin(),
                       points_[static_cast<std::size_t>(p)].changedItems.end());
    return changed;
}

std::int64_t FatHistoryModel::dateAt(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    return points_[static_cast<std::size_t>(index)].date;
}

bool FatHistoryModel::folderExistsAt(int index) const
{
    if (index < 0 || index >= count())
        return false;
    return points_[static_cast<std::size_t>(index)].folderExists;
}

// Out of range, including -1 before the first point, gives the default states; otherwise the
// returned list's contents change on the next call with another index.
const std::vector<ItemState>& FatHistoryModel::itemStatesAt(int index) const
{
    if (index < 0 || index >= count())
        return defaultStates_;
    seekStates(index);
    return cachedStates_;
}

// Rolls forward from the cached point when it lies at or after the target's checkpoint and before
// the target; otherwise starts again from that checkpoint. Example with index 300: checkpoint 2 is
// point 256; a cache at 270 applies points 271 to 300, a cache at 310 or 100 reloads checkpoint 2
// and applies 257 to 300. Callers keep index within count().
void FatHistoryModel::seekStates(int index) const
{
    if (cachedIndex_ == index)
        return;
    const int checkpoint = index / CHECKPOINT_INTERVAL;
    int next = 0;
    if (cachedIndex_ >= checkpoint * CHECKPOINT_INTERVAL && cachedIndex_ < index) {
        next = cachedIndex_ + 1;
    } else {
        cachedStates_ = checkpoints_[static_cast<std::size_t>(checkpoint)];
        next = checkpoint * CHECKPOINT_INTERVAL + 1;
    }
    for (; next <= index; ++next) {
        const HistoryPoint& point = points_[static_cast<std::size_t>(next)];
        if (point.resetsAll)
            cachedStates_ = defaultStates_;
        for (const auto& [k, state] : point.stateChanges)
            cachedStates_[static_cast<std::size_t>(k)] = state;
    }
    cachedIndex_ = index;
}

// Scans the points oldest first and keeps, per item, the number of the first revision found in its
// state changes.
std::vector<int> FatHistoryModel::firstRevisionOfItems() const
{
    std::vector<int> first(items_.size(), 0);
    for (const HistoryPoint& point : points_)
        for (const auto& [k, state] : point.stateChanges)
            if (first[static_cast<std::size_t>(k)] == 0 && state.revision)
                first[static_cast<std::size_t>(k)] = state.revision->getRevision();
    return first;
}
