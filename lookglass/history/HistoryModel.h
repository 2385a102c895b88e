#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One distinct direct child of the browsed folder.
struct HistoryItem {
    static constexpr int IN_SYNC = 2;
    static constexpr int OUT_OF_SYNC = 3;

    int syncState = IN_SYNC;
    TrackedObjectRecord object;
};

// The state of one item at one point of the time line.
struct ItemState {
    int version = 0;     // 0: no revision at that point
    int entryIndex = -1; // the entry within `revision` that set this state
    std::wstring tagText;
    const RevisionInfo* revision = nullptr; // into the model's kept revisions

    // The action digit of the designated entry; 1 when there is none.
    int entryAction() const;
    bool hasRevision() const { return revision != nullptr; }
};

// The time line of a folder's direct children: one point per revision that touched a child or
// the folder itself, oldest first.
class HistoryModel {
public:
    virtual ~HistoryModel() = default;

    virtual int count() const = 0;
    // The changed items of the points (min(from, to), max(from, to)]; empty when the larger
    // index is not below count().
    virtual std::set<int> changedItems(int from, int to) const = 0;
    virtual std::int64_t dateAt(int index) const = 0;
    // The states of every item at the point, in item order; the default states out of range.
    // The list stays valid until the next call with another index.
    virtual const std::vector<ItemState>& itemStatesAt(int index) const = 0;
    virtual bool folderExistsAt(int index) const = 0;
    virtual const std::vector<HistoryItem>& items() const = 0;
    virtual void setTaggedOnly(bool taggedOnly) = 0;
    virtual FileLocation path() const = 0;
    // Whether the core server said, when the history was read, that changes in the folder are
    // not being recorded for now.
    virtual bool isRecordingStopped() const { return false; }
    // The number of the newest revision the core server listed for the folder's job when the
    // history was read (tags included; -1 when it listed none): a later answer with another
    // number means that the history has grown since.
    virtual int newestRevisionRead() const { return -1; }

protected:
    HistoryModel() = default;
    HistoryModel(const HistoryModel&) = default;
    HistoryModel& operator=(const HistoryModel&) = default;
};
