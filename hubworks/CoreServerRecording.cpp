#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"
#include "hubworks/StagingFolder.h"
#include "hubworks/StorablePath.h"
#include "hubworks/WorkingCopyRebuild.h"
#include "platform/svn/SvnError.h"

namespace hubworks {

using namespace core_server;

void CoreServer::notifyChanged(const std::wstring& path)
{
    postEvent({ReportedEvent::Kind::Changed, localPath(path), {}}, path);
}

void CoreServer::notifyDeleted(const std::wstring& path)
{
    postEvent({ReportedEvent::Kind::Deleted, localPath(path), {}}, path);
}

void CoreServer::notifyCreated(const std::wstring& path, bool)
{
    postEvent({ReportedEvent::Kind::Created, localPath(path), {}}, path);
}

void CoreServer::notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath)
{
    postEvent({ReportedEvent::Kind::Renamed, localPath(newPath), localPath(oldPath)}, newPath + L" <- " + oldPath);
}

void CoreServer::postEvent(ReportedEvent event, const std::wstring& reported)
{
    if (event.path.empty() || (event.kind == ReportedEvent::Kind::Renamed && event.oldPath.empty())) {
        failure(ResultNoFolder, L"An event without a full path is dropped: " + reported);
        return;
    }
    worker_->post(std::move(event));
}

void CoreServer::waitForEvents()
{
    worker_->waitUntilIdle();
}

std::size_t CoreServer::leaveEventsToNextStart()
{
    return worker_->discardQueued();
}

void CoreServer::setCatchUpRetry(CatchUpRetry::Delays delays)
{
    std::lock_guard lock(mutex_);
    retries_.setDelays(delays);
}

void CoreServer::setRecordingTrouble(RecordingTrouble* trouble)
{
    std::lock_guard lock(mutex_);
    retries_.setTrouble(trouble ? trouble : &noticedTrouble_);
}

void CoreServer::rescanLater(const TrackingJob& job)
{
    worker_->post({ReportedEvent::Kind::Rescan, utf8(job.getPath().getLocalPath()), {}});
}

void CoreServer::record(const ReportedEvent& event)
{
    std::lock_guard lock(mutex_);
    if (!hasRepository())
        return;
    if (event.kind == ReportedEvent::Kind::RescanAll) {
        for (const TrackingJob& job : settings_.jobs())
            rescan(job);
        // Asked for once Watchpost is back: whatever kept it away is over.
        notices_.recordingAgain(RecordingStop::WatchpostNotStarted, L"");
        return;
    }
    if (event.path.empty())
        return;
    const std::optional<TrackingJob> job = settings_.jobContaining(FileLocation(wide(event.path)));
    if (event.kind == ReportedEvent::Kind::Renamed) {
        const std::optional<TrackingJob> oldJob =
            event.oldPath.empty() ? std::nullopt : settings_.jobContaining(FileLocation(wide(event.oldPath)));
        if (oldJob && (!job || job->getId() != oldJob->getId())) {
            // Moved out of one tracked folder (and maybe into another).
            recordInJob({ReportedEvent::Kind::Deleted, event.oldPath, {}}, *oldJob);
            if (job)
                recordInJob({ReportedEvent::Kind::Created, event.path, {}}, *job);
            return;
        }
    }
    if (!job) {
        Logger::getInstance()->debugf(source, L"Event outside every tracked folder dropped: %s", wide(event.path).c_str());
        return;
    }
    recordInJob(event, *job);
}

void CoreServer::recordInJob(const ReportedEvent& reported, const TrackingJob& job)
{
    const std::string folder = utf8(job.getPath().getLocalPath());
    lookAgainAtUserCheckouts(folder);
    if (jobInUserCheckout(folder))
        return;
    const std::optional<ReportedEvent> kept = withoutUserCheckouts(reported, folder);
    if (!kept)
        return;
    const ReportedEvent& event = *kept;
    // A change reported on the job folder itself asks for the whole job to be compared with
    // its working copy (Watchpost sends it after it may have missed changes).
    const bool catchUp = event.path == folder && event.kind != ReportedEvent::Kind::Deleted;
    if (event.kind == ReportedEvent::Kind::Rescan || catchUp) {
        rescan(job);
        return;
    }
    // Working copies found behind the repository at the start are rebuilt before anything of
    // theirs is recorded; the catch-up then compares the whole folder, this item included.
    if (rebuildDue_.count(folder) != 0) {
        if (!retries_.isFailing(folder))
            rescan(job);
        return;
    }
    // Paused jobs are brought up to date when they resume; the job folder's own deletion is
    // never recorded from an event (a vanished folder shows as missing, its history stays).
    if (job.isPaused() || event.path == folder || event.oldPath == folder)
        return;
    const bool changedOrDeleted =
        event.kind == ReportedEvent::Kind::Changed || event.kind == ReportedEvent::Kind::Deleted;
    if (changedOrDeleted && isLeftToAQueuedEvent(event.path, folder))
        return;
    const TrackFilter tracks = filterFor(job);
    WorkingCopyRecorder& recorder = engine_->recorder;
    try {
        switch (event.kind) {
        case ReportedEvent::Kind::Changed:
            announce(recordWithCleanUp(folder, [&] { return recorder.recordChanged(event.path, tracks); }),
                     message::modified, event.path);
            break;
        case ReportedEvent::Kind::Deleted:
            announce(recordWithCleanUp(folder, [&] { return recorder.recordDeleted(event.path, tracks); }),
                     message::deleted, event.path);
            break;
        case ReportedEvent::Kind::Created:
            announce(recordWithCleanUp(folder, [&] { return recorder.recordCreated(event.path, tracks); }),
                     message::added, event.path);
            break;
        case ReportedEvent::Kind::Renamed:
            announce(recordWithCleanUp(
                         folder, [&] { return recorder.recordRenamed(event.path, event.oldPath, tracks); }),
                     message::moved, event.path);
            break;
        case ReportedEvent::Kind::Rescan:
        case ReportedEvent::Kind::RescanAll:
            break;
        }
    } catch (const std::exception& error) {
        // A checkout the user made there a moment ago: left out, not tried again.
        const auto* refused = dynamic_cast<const ForeignWorkingCopyError*>(&error);
        if (refused && isSameOrBelow(refused->workingCopy(), folder) && refused->workingCopy() != folder) {
            userCheckouts_.leftOut(refused->workingCopy());
            return;
        }
        Logger::getInstance()->errorf(source, L"Could not record the change of %s: %s",
                                      wide(printablePath(event.path)).c_str(), describe(error).c_str());
        catchUpLater(folder, error);
    }
}

bool CoreServer::isLeftToAQueuedEvent(const std::string& path, const std::string& jobFolder)
{
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found)
        return false;
    const auto leftTo = [&](const char* what, const std::string& item) {
        Logger::getInstance()->debugf(source, L"The change of %s is left to the %s of %s", wide(printablePath(path)).c_str(),
                                      wide(what).c_str(), wide(printablePath(item)).c_str());
        return true;
    };
    // Changed and renamed away before the change was recorded: the rename records the move, with
    // the item's history, where the item's deletion now would make it an addition.
    if (worker_->isQueued(ReportedEvent::Kind::Renamed, path))
        return leftTo("rename", path);
    // A removed folder's items are reported before it, each of them a revision of its own were
    // they recorded one by one: the folder's deletion queued behind them takes them along, and
    // where the folder is back, its deletion or creation compares it with the working copy.
    for (fs::path folder = fs::path(path).parent_path(); folder.string().size() > jobFolder.size()
                                                         && isSameOrBelow(folder.string(), jobFolder);
         folder = folder.parent_path()) {
        if (worker_->isQueued(ReportedEvent::Kind::Deleted, folder.string()))
            return leftTo("deletion", folder.string());
        if (worker_->isQueued(ReportedEvent::Kind::Created, folder.string()))
            return leftTo("creation", folder.string());
    }
    return false;
}

void CoreServer::lookAgainAtUserCheckouts(const std::string& jobFolder)
{
    // The library still takes a checkout that is gone for a working copy of its own.
    if (userCheckouts_.lookAgain(jobFolder))
        engine_->client.forgetWorkingCopies();
}

bool CoreServer::jobInUserCheckout(const std::string& jobFolder)
{
    const WorkingCopyOwnership& ownership = engine_->recorder.ownership();
    if (const std::optional<std::string> checkout = ownership.userCheckoutAround(jobFolder)) {
        userCheckouts_.jobInside(jobFolder, *checkout);
        return true;
    }
    // A working copy of its own below the user's checkout is recorded as any other.
    if (const std::optional<platform::WorkingCopyRoot> checkout = ownership.userCheckoutAbove(jobFolder))
        userCheckouts_.holdsJob(checkout->folder, jobFolder);
    return false;
}

std::optional<ReportedEvent> CoreServer::withoutUserCheckouts(const ReportedEvent& event, const std::string& jobFolder)
{
    const auto inUserCheckout = [&](const std::string& path) {
        if (path.empty())
            return false;
        const std::optional<std::string> checkout = engine_->recorder.ownership().userCheckoutHolding(path, jobFolder);
        if (!checkout || !isSameOrBelow(*checkout, jobFolder) || *checkout == jobFolder)
            return false;
        userCheckouts_.leftOut(*checkout);
        return true;
    };
    const bool itemIn = inUserCheckout(event.path);
    if (event.kind != ReportedEvent::Kind::Renamed)
        return itemIn ? std::nullopt : std::optional<ReportedEvent>(event);
    const bool oldItemIn = inUserCheckout(event.oldPath);
    if (itemIn && oldItemIn)
        return std::nullopt;
    if (itemIn)
        return ReportedEvent{ReportedEvent::Kind::Deleted, event.oldPath, {}};
    if (oldItemIn)
        return ReportedEvent{ReportedEvent::Kind::Created, event.path, {}};
    return event;
}

void CoreServer::rescan(const TrackingJob& job)
{
    const std::string folder = utf8(job.getPath().getLocalPath());
    std::error_code error;
    lookAgainAtUserCheckouts(folder);
    if (job.isPaused() || jobInUserCheckout(folder) || !fs::is_directory(fs::path(folder) / ".svn", error))
        return;
    retries_.catchUpStarts(folder);
    try {
        const TrackFilter tracks = filterFor(job);
        WorkingCopyRecorder& recorder = engine_->recorder;
        // The folder is compared with the newest revision: working-copy records that lack one
        // are rebuilt first.
        announce(recordWithCleanUp(folder,
                                   [&] {
                                       if (recorder.lacksRevisions(folder))
                                           throw UnnotedRevisionError("found by a catch-up");
                                       return recorder.recordAllChanges(folder, tracks);
                                   }),
                 message::modified, folder);
        rebuildDue_.erase(folder);
        retries_.succeeded(folder);
    } catch (const std::exception& failed) {
        Logger::getInstance()->errorf(source, L"Could not bring %s up to date: %s", wide(printablePath(folder)).c_str(),
                                      describe(failed).c_str());
        catchUpLater(folder, failed);
    }
}

long CoreServer::recordWithCleanUp(const std::string& jobFolder, const std::function<long()>& step)
{
    // A mend may meet the next fault (a clean-up that leaves the records behind the repository);
    // a rebuild that did not mend its cause is refused, which ends the rounds.
    constexpr int rounds = 3;
    rebuildIfUnusable(jobFolder, false);
    for (int round = 1;; ++round) {
        try {
            const long revision = step();
            // A step that succeeds ends what the last rebuild was made for.
            rebuiltFor_.erase(jobFolder);
            return revision;
        } catch (const std::exception& error) {
            if (round == rounds)
                throw;
            mendWorkingCopy(jobFolder, error);
        }
    }
}

void CoreServer::mendWorkingCopy(const std::string& jobFolder, const std::exception& failure)
{
    if (WorkingCopyRecorder::lacksRecordedRevision(failure)) {
        rebuildWorkingCopy(jobFolder, failure);
        return;
    }
    if (!WorkingCopyRecorder::needsCleanUp(failure)) {
        // A database damaged in place may have answered the first look from what was read of it.
        if (rebuildIfUnusable(jobFolder, true))
            return;
        // Whatever road failed: records behind the repository are the working copy's fault.
        if (!lacksRevisions(jobFolder))
            throw;
        rebuildWorkingCopy(jobFolder, UnnotedRevisionError(failure.what()));
        return;
    }
    // The server is the working copy's only writer: a lock it finds was left by a server
    // that was killed while it wrote.
    Logger::getInstance()->infof(source, L"Cleaning up the working copy %s, left locked",
                                 wide(printablePath(jobFolder)).c_str());
    try {
        engine_->recorder.cleanUp(jobFolder);
    } catch (const std::exception& error) {
        rebuildWorkingCopy(jobFolder, error);
    }
}

bool CoreServer::lacksRevisions(const std::string& jobFolder)
{
    try {
        return engine_->recorder.lacksRevisions(jobFolder);
    } catch (const std::exception&) {
        return false;
    }
}

// The server's own working copy that cannot be read, or that records another path than the job's
// (a switch of the user's), is rebuilt before anything is recorded: it is never taken for a
// checkout of the user's, and nothing goes into another path's history.
bool CoreServer::rebuildIfUnusable(const std::string& jobFolder, bool readAfresh)
{
    WorkingCopyRecorder& recorder = engine_->recorder;
    if (readAfresh) {
        engine_->client.forgetWorkingCopies();
        recorder.ownership().forget();
    }
    const std::optional<std::string> why = recorder.whyUnusable(jobFolder);
    if (!why)
        return false;
    rebuildWorkingCopy(jobFolder, UnusableWorkingCopy(*why));
    return true;
}

namespace {

// The innermost failure: the same cause named again after a rebuild (in a step numbered anew,
// in a transaction named anew).
std::string rootCauseOf(const std::exception& failure)
{
    if (WorkingCopyRecorder::lacksRecordedRevision(failure))
        return "a revision the working copy did not take note of";
    const auto* failed = dynamic_cast<const platform::SvnError*>(&failure);
    return failed && !failed->messages().empty() ? failed->messages().back() : failure.what();
}

} // namespace

void CoreServer::rebuildWorkingCopy(const std::string& jobFolder, const std::exception& cleanUpFailure)
{
    const std::string cause = rootCauseOf(cleanUpFailure);
    // What the user must mend (a full disk, no write access) a new working copy does not mend,
    // and one rebuilt for the same cause that met it again at once did not help.
    const auto rebuilt = rebuiltFor_.find(jobFolder);
    if (!WorkingCopyRecorder::mayBeMendedByRebuild(cleanUpFailure)
        || (rebuilt != rebuiltFor_.end() && rebuilt->second == cause))
        throw WorkingCopyNotCleanedUp("the working copy cannot be cleaned up: " + std::string(cleanUpFailure.what()));
    const std::string what = WorkingCopyRecorder::lacksRecordedRevision(cleanUpFailure)
                                 ? "lacks a revision the repository holds"
                             : dynamic_cast<const UnusableWorkingCopy*>(&cleanUpFailure) ? "cannot be used"
                                                                                        : "cannot be cleaned up";
    // Said once per stop: a rebuild that fails is tried again by the catch-up the failure asks
    // for, whose own line says why it failed.
    if (!retries_.isFailing(jobFolder))
        Logger::getInstance()->errorf(source,
                                      L"The working copy %s %s (%s); it is rebuilt from the newest revision, and the "
                                      L"folder's files are compared with it",
                                      wide(printablePath(jobFolder)).c_str(), wide(what).c_str(),
                                      describe(cleanUpFailure).c_str());
    const std::string notRebuilt =
        "the working copy " + what + " (" + cleanUpFailure.what() + ") and cannot be rebuilt: ";
    try {
        engine_->recorder.rebuild(jobFolder);
    } catch (const RebuildNeedsSpaceError& error) {
        throw WorkingCopyNotCleanedUp(notRebuilt + error.what(), error.needed());
    } catch (const std::exception& error) {
        throw WorkingCopyNotCleanedUp(notRebuilt + error.what());
    }
    rebuiltFor_[jobFolder] = cause;
    // Watchpost asks the working copy what it knows: it is watched anew, on the new records.
    if (const std::optional<TrackingJob> job = settings_.jobAt(FileLocation(wide(jobFolder)))) {
        watchpost_.unwatchJob(*job);
        watchpost_.watchJob(*job);
    }
    worker_->post({ReportedEvent::Kind::Rescan, jobFolder, {}});
}

// The user reads what the disk shows (a repository that is not there, a full disk); the
// library's words went to the ERROR line.
void CoreServer::catchUpLater(const std::string& jobFolder, const std::exception& failure)
{
    const auto* notCleanedUp = dynamic_cast<const WorkingCopyNotCleanedUp*>(&failure);
    TroubleScene scene = TroubleScene::found(utf8(settings_.repositoryPath()), jobFolder, notCleanedUp != nullptr,
                                             Logger::getInstance()->getLogFilePath());
    if (notCleanedUp)
        scene.rebuildSpaceNeeded = notCleanedUp->spaceNeeded();
    const TroubleText told = recordingTroubleText(scene);
    // Tried again soon while the user frees space: the rebuild itself freed what it took.
    const bool userMends = scene.rebuildSpaceNeeded.has_value() || scene.workingCopyCondition.diskFull
                           || scene.repositoryCondition.diskFull;
    if (const std::optional<std::chrono::milliseconds> delay = retries_.failed(jobFolder, told, userMends))
        worker_->postAfter({ReportedEvent::Kind::Rescan, jobFolder, {}}, *delay);
}

void CoreServer::readLeftStagingFolders()
{
    try {
        leftStaging_ = staging_.entries();
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"The list of staging folders cannot be read: %s", describe(error).c_str());
    }
}

void CoreServer::removeLeftStagingFolders()
{
    if (leftStaging_.empty() || stagingSweep_.joinable())
        return;
    stagingSweep_ = std::thread([left = std::move(leftStaging_)] {
        for (const StagingRecords::LeftBehind& folder : StagingRecords::removeLeftBehind(left)) {
            if (folder.failure.empty())
                Logger::getInstance()->infof(source,
                                             L"Removed %s, left by a restore or a rebuild of a working copy that "
                                             L"did not finish",
                                             wide(printablePath(folder.path)).c_str());
            else
                Logger::getInstance()->errorf(source,
                                              L"Cannot remove %s, left by a restore or a rebuild of a working copy "
                                              L"that did not finish: %s",
                                              wide(printablePath(folder.path)).c_str(), wide(folder.failure).c_str());
        }
    });
}

void CoreServer::cleanUpLeftLocks()
{
    if (!hasRepository())
        return;
    for (const TrackingJob& job : settings_.jobs()) {
        const std::string folder = utf8(job.getPath().getLocalPath());
        // Made by an earlier version, which kept no record of the working copies it made.
        engine_->recorder.noteWhereOwn(folder);
        if (jobInUserCheckout(folder))
            continue;
        try {
            if (engine_->recorder.isLeftLocked(folder)) {
                Logger::getInstance()->infof(source, L"Cleaning up the working copy %s, left locked",
                                             wide(printablePath(folder)).c_str());
                // A server killed between the repository's commit and the working copy's:
                // nothing of the job is recorded before its working copy is rebuilt.
                if (lacksRevisions(folder))
                    rebuildDue_.insert(folder);
                engine_->recorder.cleanUp(folder);
            }
        } catch (const std::exception& error) {
            Logger::getInstance()->errorf(source, L"Could not clean up the working copy %s: %s",
                                          wide(printablePath(folder)).c_str(), describe(error).c_str());
        }
    }
}

} // namespace hubworks
