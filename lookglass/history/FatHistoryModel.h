#pragma once

#include "lookglass/history/HistoryModel.h"

#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/TrackingJob.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RepositoryBrowserDelegate;
class TrackedObjectManagerDelegate;
class TrackingJobManagerDelegate;

// One point of the time line. The states of every item at the point are not kept with it: they
// are the states of the point before, reset to the default states when `resetsAll`, with
// `stateChanges` applied in order.
struct HistoryPoint {
    std::int64_t date = 0;
    int revisionNumber = -1;
    std::vector<int> changedItems; // in the order recorded; an index may occur twice
    bool folderExists = true;
    bool resetsAll = false;
    std::vector<std::pair<int, ItemState>> stateChanges;
};

// The history model of a tracked folder, built from the core server's revisions and tags.
//
// Memory stays in proportion to the changes, not to items times points: every
// `CHECKPOINT_INTERVAL`th point keeps the full state list, the others only what changed, and
// itemStatesAt rebuilds a point's states from the nearest checkpoint (or, moving forward, from
// the point asked last).
class FatHistoryModel : public HistoryModel {
public:
    static constexpr int CHECKPOINT_INTERVAL = 128;

    // Asks through `browser` for the revisions and tags, and through delegates of its own for
    // the folder's job and each child's sync state. Core-server failures throw
    // CommunicationException.
    FatHistoryModel(const std::wstring& path, RepositoryBrowserDelegate& browser, bool taggedOnly);
    // The same with the job and object delegates given.
    FatHistoryModel(const std::wstring& path, RepositoryBrowserDelegate& browser, TrackingJobManagerDelegate& jobs,
                    TrackedObjectManagerDelegate& objects, bool taggedOnly);
    // The states point into the model's own revisions.
    FatHistoryModel(const FatHistoryModel&) = delete;
    FatHistoryModel& operator=(const FatHistoryModel&) = delete;

    int count() const override { return static_cast<int>(points_.size()); }
    std::set<int> changedItems(int from, int to) const override;
    std::int64_t dateAt(int index) const override;
    const std::vector<ItemState>& itemStatesAt(int index) const override;
    bool folderExistsAt(int index) const override;
    const std::vector<HistoryItem>& items() const override { return items_; }
    void setTaggedOnly(bool taggedOnly) override;
    FileLocation path() const override { return folder_; }
    bool isRecordingStopped() const override { return job_.isRecordingStopped(); }
    int newestRevisionRead() const override { return newestRevisionRead_; }

    int itemIndexOf(const FileLocation& path) const;
    int addItem(const FileLocation& path, TrackedObjectManagerDelegate& objects);
    // The nearest tag recorded for the path below the revision number.
    std::wstring tagText(int revision, const FileLocation& path) const;
    void buildAllPoints();
    void buildTaggedPoints();

    // Per item, the revision number of the first point whose state of the item has a revision
    // (0 when none), in the all-points mode.
    std::vector<int> firstRevisionOfItems() const;

    // The revisions that concern the folder, oldest first.
    const std::vector<RevisionInfo>& keptRevisions() const { return revisions_; }
    const TrackingJob& trackingJob() const { return job_; }

private:
    void build(const std::wstring& path, RepositoryBrowserDelegate& browser, TrackingJobManagerDelegate& jobs,
               TrackedObjectManagerDelegate& objects, bool taggedOnly);
    static void carryOverCopies(std::vector<RevisionInfo>& newestFirst);
    void keepFolderRevisions(std::vector<RevisionInfo>& newestFirst);
    bool isFolderEntry(const RevisionEntry& entry) const;
    // Records a revision's changes in its point and in the running states; answers whether the
    // point belongs to the time line.
    using PointFiller = std::function<bool(const RevisionInfo&, HistoryPoint&, std::vector<ItemState>&)>;
    // The points anew, one per kept revision that `fillPoint` keeps.
    void buildPoints(std::size_t expected, const PointFiller& fillPoint);
    void appendPoint(HistoryPoint point, const std::vector<ItemState>& states);
    void seekStates(int index) const;

    FileLocation folder_;
    TrackingJob job_;
    std::vector<RevisionInfo> revisions_;
    DirectoryTagMap tags_;
    std::map<std::wstring, int> itemIndex_;
    std::vector<HistoryItem> items_;
    std::vector<HistoryPoint> points_;
    std::vector<std::vector<ItemState>> checkpoints_; // the states at point k * CHECKPOINT_INTERVAL
    std::vector<ItemState> defaultStates_;
    bool taggedOnly_ = false;
    int nextItemIndex_ = 0;
    int newestRevisionRead_ = -1;

    // The states of the point asked last.
    mutable int cachedIndex_ = -1;
    mutable std::vector<ItemState> cachedStates_;
};
