#pragma once

#include "hubworks/HiddenRewriteCheck.h"
#include "hubworks/Repository.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyDifference.h"
#include "hubworks/WorkingCopyOwnership.h"
#include "hubworks/WorkingCopyRebuild.h"
#include "hubworks/WorkingCopyRestore.h"

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hubworks {

// A revision the repository made of the working copy's changes whose end the working copy never
// took note of (a server killed in between): the repository already holds a newer revision of
// what the working copy still calls changed.
class UnnotedRevisionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the job tracks a local path (its filter rules; never ".svn" or the repository).
using TrackFilter = std::function<bool(const std::string& path)>;

// The write side: each tracked folder is a working copy of its own folder in the
// repository, checked out in place, and every reported change becomes a commit from the
// working copy. The working copy is the user's own folder, so recording never writes an item
// there: deletions and moves change the working copy's records only, and a folder whose
// children were committed since its own last update is brought up to date beneath a scheduled
// deletion, where an update writes nothing back.
// Each operation returns the revision it committed, 0 when there was nothing to record.
// Failures throw platform::SvnError (or std::filesystem::filesystem_error).
class WorkingCopyRecorder {
public:
    // `staging` lists the staging folders of restores; `made` notes the working copies made.
    WorkingCopyRecorder(SvnClient& client, const Repository& repository, StagingRecords staging,
                        OwnWorkingCopies& made);

    // Makes `folder` a working copy of its repository folder (created when missing), adds
    // the files it tracks and commits them. A failure takes back the working copy it made.
    long attach(const std::string& folder, const TrackFilter& tracks);
    // Deletes the folder's history from the newest revision and makes it a plain folder
    // again; its files stay as they are.
    long detach(const std::string& folder);
    // Checks the folder out again where it has gone missing.
    long checkOutAgain(const std::string& folder);
    // Points the working copy at the repository's new place.
    void relocate(const std::string& folder, const std::string& fromUrl, const std::string& toUrl);

    long recordChanged(const std::string& path, const TrackFilter& tracks);
    long recordCreated(const std::string& path, const TrackFilter& tracks);
    long recordDeleted(const std::string& path, const TrackFilter& tracks);
    long recordRenamed(const std::string& newPath, const std::string& oldPath, const TrackFilter& tracks);

    // Stops recording the item: it leaves the newest revision and stays on disk.
    long forget(const std::string& path);
    // Records whatever the folder holds that differs from the newest revision: items gone
    // from disk, tracked items not yet recorded, changed files. Returns the last revision.
    // An item that cannot be recorded (a name the repository cannot store, a file that
    // cannot be read or vanishes meanwhile) is left out with one ERROR line naming it;
    // everything else is recorded.
    long recordAllChanges(const std::string& folder, const TrackFilter& tracks);

    // Sets the tag on the item and, for a folder, on every item in it, as one revision
    // whose message is the tag message and which carries the tag text.
    long addTag(const std::string& path, const std::string& text);
    // Makes the item as it was at `revision` the current one and records it (WorkingCopyRestore).
    RestoreOutcome restore(const std::string& path, long revision);
    // Called when a folder's restore has found nothing unrecorded, before it replaces anything
    // (where tests land a write).
    void setRestoreCheckedHook(std::function<void(const std::string& folder)> hook)
    {
        restore_.setCheckedHook(std::move(hook));
    }

    NodeKind versionedKind(const std::string& path) const;
    // Whom a working copy belongs to: every write below checks it first and throws
    // ForeignWorkingCopyError on a path in the user's own checkout.
    const WorkingCopyOwnership& ownership() const { return ownership_; }
    // Told of each working copy the user made (a checkout) that the recording meets inside a
    // tracked folder and leaves out.
    void setUserCheckoutReporter(std::function<void(const std::string& checkout)> report)
    {
        reportUserCheckout_ = std::move(report);
    }

    // Whether the working copy of `folder` holds a lock or unfinished work (a writer was
    // killed while it wrote).
    bool isLeftLocked(const std::string& folder) const;
    // Releases the locks and finishes the unfinished work of the working copy of `folder`. Only
    // for a working copy the server alone writes. The steps that would act on what the user put
    // in place of a committed file, or note a file changed since, are completed first (WorkQueue).
    void cleanUp(const std::string& folder);
    // Replaces the working copy of `folder`, which cannot be cleaned up, by a new one at the
    // newest revision (WorkingCopyRebuild); what differs is left to a catch-up.
    void rebuild(const std::string& folder);
    // Why the working copy of `folder`, one the server made, cannot be used as it is: its
    // database cannot be read, or it no longer records the folder's own path (switched by the
    // user). None where it can be used, or where it is no working copy the server made.
    std::optional<std::string> whyUnusable(const std::string& folder) const;
    // The identity of the ".svn" folder the server made for `folder`, where it is still there.
    std::optional<FolderIdentity> madeAdministration(const std::string& folder) const;
    // Notes the working copy of `folder` as one the server made where it reads as the folder's
    // own and is not noted yet (made by an earlier version, which kept no record).
    void noteWhereOwn(const std::string& folder);
    // Whether an operation failed on a working copy that needs cleanUp.
    static bool needsCleanUp(const std::exception& error);
    // Whether a commit failed because the repository already holds what the working copy still
    // adds: a revision whose commit was cut short (a killed server) before the working copy took
    // note of it. No clean-up mends that; a rebuild does.
    static bool lacksRecordedRevision(const std::exception& error);
    // Whether the repository holds a revision of an item at or below `path` that the working
    // copy's records do not know (its end of a commit was cut short). Reads only the records and
    // the repository. Throws platform::SvnError.
    bool lacksRevisions(const std::string& path) const;
    // Whether no step of the job's can succeed before the working copy is cleaned up or rebuilt.
    static bool needsRepair(const std::exception& error) { return needsCleanUp(error) || lacksRecordedRevision(error); }
    // Whether a working copy whose clean-up failed so may be mended by a rebuild: not where the
    // user must act (a full disk, no write access), nor where it is not the server's to write.
    static bool mayBeMendedByRebuild(const std::exception& cleanUpFailure);

private:
    // The restore replaces items through the working copy and records them with its commits.
    friend class WorkingCopyRestore;

    long attachOnce(const std::string& folder, const TrackFilter& tracks);
    // Makes the folder a plain folder again: its working-copy administration goes.
    void removeAdministration(const std::string& folder);
    long commit(const std::vector<std::string>& targets, bool recursive, const char* message,
                std::map<std::string, std::string> revisionProperties = {});
    long commitOnce(const std::vector<std::string>& targets, bool recursive, const char* message,
                    std::map<std::string, std::string> revisionProperties);
    // Whether the working copy that holds `target` lacks a revision the repository holds (false
    // where that cannot be asked).
    bool notesLackRevisions(const std::string& target) const;
    // Commits the targets and all below them; additions whose items vanished from disk since
    // they were scheduled leave the commit, and the rest is committed at once.
    long commitWithoutVanished(std::vector<std::string> targets, const char* message);
    // Takes back the scheduled additions below the targets that are gone from disk; whether
    // there were any.
    bool takeBackVanishedAdditions(const std::vector<std::string>& targets);
    // After a commit whose revision was made but whose end in the working copy failed: whether
    // that end could be finished.
    bool finishCommitEnd(const std::string& target, const std::exception& failure);
    // Whether steps were completed before the library's clean-up.
    bool completeFileSteps(const std::string& root);
    // Commits again the files the last commit recorded that hide a rewrite behind the working
    // copy's note (see HiddenRewriteCheck).
    long recordHiddenRewrites(HiddenRewriteCheck::Clock::time_point commitStart);
    void update(const std::string& path, bool recursive, bool adoptLocalItems);
    long checkOut(const std::string& folder);
    // Marks the items deleted in the working copy; whatever is on disk stays.
    void scheduleDeletion(const std::vector<std::string>& paths);
    // Marks a recorded item that is gone from disk deleted and answers its kind, or None where
    // no deletion waits for a commit (an addition never committed is only taken back).
    NodeKind scheduleGoneItem(const std::string& path);
    // Commits the deletions of the items gone in one revision; `folders` are those of them
    // that an update may have to bring up to date first.
    long commitGone(const std::vector<std::string>& gone, const std::vector<std::string>& folders,
                    std::optional<std::string>& passingFailure);
    // Brings a folder that is gone from disk up to date with the repository, so that it can
    // be deleted or moved, without writing anything to disk.
    void bringUpToDateWithoutRestoring(const std::string& folder);
    void moveRecords(const std::string& oldPath, const std::string& newPath);
    // Takes a move that could not be committed back out of the working copy's records.
    void forgetMove(const std::string& oldPath, const std::string& newPath);
    // The topmost versioned items below the path that are gone from disk.
    std::vector<std::string> missingItemsBelow(const std::string& path);
    // What differs below the path; entries no walk can read are named once and left out.
    WorkingCopyDifference differenceBelow(const std::string& path);
    // The difference without what lies in the user's own checkouts (those inside `folder` are told).
    WorkingCopyDifference withoutUserCheckouts(WorkingCopyDifference difference, const std::string& folder);
    void userCheckoutLeftOut(const std::string& checkout);
    // One ERROR line for an item named ".svn" in `folder` that is no working copy's own folder.
    void reportAdministrativeName(const std::string& folder, const std::string& item);
    // One ERROR line for an item left out for a reason that stays (its name), not repeated by
    // later catch-ups.
    void reportLeftOut(const std::string& path, const std::string& reason);
    void addTracked(const std::string& path);
    void addTree(const std::string& folder, const TrackFilter& tracks);
    // Schedules the item for addition unless it cannot be stored (then one ERROR line).
    bool addStorable(const std::string& path);
    // Commits the additions scheduled at and below `top`; where an entry the library cannot
    // read stops that, each item alone.
    long commitAdditions(const std::string& top, const char* message);
    // Commits the items of one kind of change with its message; where that fails, each alone.
    long commitCaughtUp(const std::vector<std::string>& items, bool recursive, const char* message,
                        std::optional<std::string>& passingFailure);
    // Commits each item on its own; an item that fails is left out with one ERROR line, and
    // `passingFailure` says why when the reason may pass (not the item's own name or content).
    long commitEachApart(std::vector<std::string> items, const char* message,
                         std::optional<std::string>& passingFailure);
    long commitItemAlone(const std::string& path, const char* message);
    long addFolderThroughRepository(const std::string& folder, const char* message);
    void unscheduleAddition(const std::string& path);
    std::string highestUnversionedAncestor(const std::string& path) const;
    long addAndCommit(const std::string& path, const TrackFilter& tracks);
    // Whether a recorded file is a folder on disk now, or a recorded folder a file.
    bool hasChangedKind(const std::string& path) const;
    // Records the deletion of the old item and the addition of the new one.
    long recordKindChange(const std::string& path, const TrackFilter& tracks);
    // Records the kind change of the nearest recorded item above `path` when it has one.
    long recordKindChangeAbove(const std::string& path, const TrackFilter& tracks);
    // Commits the file when it changed, comparing its content where a change was reported
    // but the working copy's note calls it unchanged.
    long commitIfModified(const std::string& path, const char* message);
    std::vector<std::string> versionedItemsBelow(const std::string& path) const;
    bool inRepository(const std::string& path) const;

    SvnClient& client_;
    const Repository& repository_;
    OwnWorkingCopies& made_;
    WorkingCopyOwnership ownership_;
    HiddenRewriteCheck hiddenRewrites_;
    std::set<std::string> toldLeftOut_;
    std::function<void(const std::string& checkout)> reportUserCheckout_;
    WorkingCopyRestore restore_;
    WorkingCopyRebuild rebuild_;
};

} // namespace hubworks
