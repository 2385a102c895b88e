#pragma once

#include "hubworks/Repository.h"
#include "hubworks/StagingRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace hubworks {

class SvnClient;
class WorkingCopyRecorder;

// What a restore did and, where it did not do all, why, in words for the user.
struct RestoreOutcome {
    enum class Result {
        Restored,       // the item is as it was then, and recorded so
        Refused,        // nothing was replaced
        RestoredInPart, // a folder's restore stopped at an item; what it replaced is recorded
    };
    Result result = Result::Refused;
    std::string reason; // empty when restored

    bool restored() const { return result == Result::Restored; }
    explicit operator bool() const { return restored(); }
};

// Makes an item of a working copy as it was at a past revision and records exactly the items it
// replaced as one "7:restored" revision. It never replaces what is not in the history: every
// item is checked right before it is replaced, each new version is written into a staging
// folder beside it and moved into place with one rename, and a restore that meets a change
// stops there, keeps what it did and says which item it left and why. Failures of the library
// throw platform::SvnError (or platform::SystemError).
class WorkingCopyRestore {
public:
    WorkingCopyRestore(SvnClient& client, const Repository& repository, WorkingCopyRecorder& recorder,
                       StagingRecords staging);

    RestoreOutcome restore(const std::string& path, long revision);
    // Called when a folder's restore has found nothing unrecorded, before it replaces anything
    // (where tests land a write).
    void setCheckedHook(std::function<void(const std::string& folder)> hook) { checked_ = std::move(hook); }

private:
    RestoreOutcome restoreExisting(const std::string& path, NodeKind kind, long revision);
    RestoreOutcome restoreFolder(const std::string& folder, long revision);
    RestoreOutcome restoreDeleted(const std::string& path, NodeKind kind, long revision);
    // The items below the folder that differ between the two revisions, sorted.
    std::vector<std::string> itemsChangedSince(const std::string& folder, long newest, long revision) const;
    // Brings one item of a folder's restore back and adds it to `replaced` when it replaced
    // anything; answers the item found changed since the restore's check instead (then nothing
    // more of it is replaced), empty when restored.
    std::string restoreItem(const std::string& item, NodeKind now, NodeKind then, long revision,
                            std::vector<std::string>& replaced);
    std::string replaceContent(const std::string& path, long revision);
    std::string removeRecorded(const std::string& path);
    void copyFromHistory(const std::string& path, long revision);
    long commitReplaced(const std::vector<std::string>& replaced);
    // Records what a failed folder restore replaced; where that fails too, the catch-up will.
    void commitReplacedSoFar(const std::string& folder, const std::vector<std::string>& replaced);
    // The first item at or below `path` whose disk state is not the one recorded; empty when none.
    std::string firstChangeSinceRecorded(const std::string& path) const;
    // The first item below the folder whose disk state is not the newest revision's; empty when none.
    std::string firstUnrecordedItemBelow(const std::string& folder);
    // The first untracked item a folder's restore to `revision` would delete; empty when none.
    std::string untrackedItemDeletedByRestore(const std::string& folder, long revision) const;

    SvnClient& client_;
    const Repository& repository_;
    WorkingCopyRecorder& recorder_;
    StagingRecords staging_;
    std::function<void(const std::string& folder)> checked_;
};

} // namespace hubworks
