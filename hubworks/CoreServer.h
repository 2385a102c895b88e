#pragma once

#include "hubworks/CatchUpRetry.h"
#include "hubworks/EventWorker.h"
#include "hubworks/HistoryReader.h"
#include "hubworks/ItemHistory.h"
#include "hubworks/NoticedRecordingTrouble.h"
#include "hubworks/OwnWorkingCopies.h"
#include "hubworks/Repository.h"
#include "hubworks/RepositoryMoveSteps.h"
#include "hubworks/ServerSettings.h"
#include "hubworks/StagingRecords.h"
#include "hubworks/SvnClient.h"
#include "hubworks/UnfinishedRemovals.h"
#include "hubworks/UserCheckouts.h"
#include "hubworks/ViewCopies.h"
#include "hubworks/WatchpostControl.h"
#include "hubworks/WorkingCopyRecorder.h"

#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/RecordingNotices.h"
#include "zbcommon/TrackingJob.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace hubworks {

// The answer of an operation that can be refused: code 0 is success; any other code comes
// with a message for the user (50: the user may choose another folder).
struct ErrorResult {
    std::int32_t code = 0;
    std::wstring message;
};

// Codes of ErrorResult. Only 0, 8 and 50 have a meaning that callers rely on.
enum ResultCode : std::int32_t {
    ResultDone = 0,
    ResultFailed = 1,
    ResultNotTracked = 2,
    ResultNoFolder = 3,
    ResultNoRepository = 4,
    ResultAlreadyTracked = 5,
    ResultNotAllowedThere = 6,
    ResultNeverTracked = 7,
    ResultRestoredInPart = ErrorData::restoredInPart,
    ResultChooseAnotherFolder = 50,
};

// A tracked object as the history answers carry it.
struct ObjectAnswer {
    std::wstring path;          // empty: not tracked
    std::wstring companionPath; // the item's URL in the repository
    std::optional<LogRevision> newest;
};

// Everything IComHubworks offers, on the server's own values. Events are recorded on a worker
// thread in the order received. The recording lock keeps the recording and the calls that
// change jobs, the repository or the tracked folders in order; reads never take it: the jobs
// and preferences are copies from the settings, and the history is read through a client of its
// own on the repository, so no read waits for a commit. Each recorded revision is announced
// through the change reporter. What stops the recording of a job is told to the user through
// the tray (`notices`) and comes with the job in every answer that carries it.
class CoreServer {
public:
    using ChangeReporter = std::function<void(long revision, const std::string& message, const std::string& path)>;

    CoreServer(std::wstring configFile, WatchpostControl& watchpost, ChangeReporter reporter = {},
               RecordingNotices::Options notices = {});
    ~CoreServer();
    CoreServer(const CoreServer&) = delete;
    CoreServer& operator=(const CoreServer&) = delete;

    // Jobs
    std::vector<TrackingJob> getAllTrackingJobs();
    TrackingJob getTrackingJob(std::int32_t id);
    TrackingJob getTrackingJobByPath(const std::wstring& path);
    TrackingJob getTrackingForJob(const std::wstring& path);
    ErrorResult createTrackingJobPossible(const std::wstring& path);
    ErrorResult createTrackingJob(const std::wstring& folder, const TrackingOptions& options, std::int32_t& newId);
    // False for an unknown id.
    bool pauseTrackingJob(std::int32_t id);
    void pauseAllTrackingJobs();
    bool resumeTrackingJob(std::int32_t id);
    void resumeAllTrackingJobs();
    // Whether the job is gone, and why not; a job whose working copy could not be removed whole
    // (a file of it still open elsewhere) is gone, and the answer says what is left until when.
    std::pair<bool, ErrorResult> stopDeleteTrackingJob(std::int32_t id);
    bool restoreTrackingJob(const TrackingJob& job);
    std::pair<std::int32_t, std::int32_t> getNumberTrackingJobs();
    ErrorResult setTrackingOptions(const TrackingJob& job);
    TrackingOptions getDefaultTrackingOptions();
    void setDefaultTrackingOptions(const TrackingOptions& options);
    ErrorResult excludeFromTracking(const std::wstring& path);
    ErrorResult includeToTracking(const std::wstring& path);
    // The user's own checkout in or around a tracked folder that holds the path and that is left
    // out (nothing in it is recorded); empty when there is none.
    std::wstring getLeftOutCheckout(const std::wstring& path);

    // System
    bool createNewRepository(const std::wstring& path);
    std::wstring getRepositoryPath();
    void setShowSystemTrayIcon(bool show, std::int32_t value);
    std::pair<bool, std::int32_t> getShowSystemTrayIcon();
    void setTaggedOnlyDefault(bool taggedOnly);
    bool getTaggedOnlyDefault();
    ErrorResult startSystem();
    // Copies the repository, checks the copy, points every working copy at it, switches the
    // configuration and only then removes the old folder: until the switch the old repository
    // stays the configured one, and a failure on the way leaves it so.
    ErrorResult migrateRepository(const std::wstring& newPath);
    void setRepositoryMoveSteps(RepositoryMoveSteps steps);
    // Jobs, events waiting to be recorded, newest revision.
    std::tuple<std::int32_t, std::int32_t, std::int32_t> getSystemState();

    // Events: queued, recorded on the worker thread.
    void notifyChanged(const std::wstring& path);
    void notifyDeleted(const std::wstring& path);
    void notifyCreated(const std::wstring& path, bool fromRename);
    void notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath);
    // Returns once every event reported so far is recorded.
    void waitForEvents();
    // Drops the events not yet begun, for a server that must end now: the next start's
    // catch-up records what they reported. Answers how many were dropped.
    std::size_t leaveEventsToNextStart();
    // When a job's catch-up is tried again after a failed recording, and who hears that a job
    // records nothing for now (by default the user, through the tray; null restores that).
    void setCatchUpRetry(CatchUpRetry::Delays delays);
    void setRecordingTrouble(RecordingTrouble* trouble);
    // How long the removal of a tracked folder waits for the files of its working copy that
    // another process still holds open.
    void setUnfinishedRemovals(UnfinishedRemovals::Options options) { unfinishedRemovals_.setOptions(options); }

    // History
    ObjectAnswer getTrackedObject(const std::wstring& path);
    std::optional<std::wstring> getTrackedObjectInfo(const std::wstring& path);
    std::optional<std::vector<LogRevision>> getRevisionInfo(const std::wstring& path, std::int32_t maxCount);
    std::optional<std::vector<LogRevision>> getAllDirectoryRevisions(const std::wstring& path);
    std::optional<std::vector<ObjectAnswer>> getAllDirectoryObjects(const std::wstring& path);
    // The tags set on the item itself.
    std::optional<std::vector<TagRecord>> getTags(const std::wstring& path);
    // The tags set on the folder and on everything in it.
    std::optional<std::vector<TagRecord>> getAllDirectoryTags(const std::wstring& path);
    bool isDirectory(const std::wstring& path, std::int32_t revision);
    bool isDirectoryByRevisionDate(const std::wstring& path, std::int64_t date);
    std::pair<bool, ErrorResult> isInSync(const std::wstring& path);
    // The copy is written into a new folder of the view copies; older copies than a day go.
    std::wstring view(const std::wstring& path, std::int32_t revision);
    std::wstring viewByRevisionDate(const std::wstring& path, std::int64_t date);
    bool exportRevision(const std::wstring& path, std::int32_t revision, const std::wstring& target);
    bool exportByRevisionDate(const std::wstring& path, std::int64_t date, const std::wstring& target);
    // Whether the item was restored, and otherwise why not (code ResultRestoredInPart: a
    // folder's restore stopped at an item; what it restored is recorded).
    std::pair<bool, ErrorResult> restore(const std::wstring& path, std::int32_t revision);
    std::pair<bool, ErrorResult> restoreByRevisionDate(const std::wstring& path, std::int64_t date);
    bool addTag(const std::wstring& path, const std::wstring& tag);
    // Removes every copy written for view: the program does so when it ends normally.
    void removeViewCopies();
    // Starts removing, on a thread of its own, the staging folders of the restores a killed
    // server did not finish. Called once the server is the only one and answers its callers.
    void removeLeftStagingFolders();
    // Tells the user once (an ERROR line, which reaches standard error where the log file cannot
    // be written, and a notice) when the data folder cannot be written: recording goes on, but
    // the log, the configuration's changes and restores cannot be kept there. Called again while
    // the server runs, it tells only a change: once more when the folder can be written again.
    void checkDataFolder(const std::filesystem::path& dataFolder);

private:
    struct Engine;
    struct HistorySession;

    void openRepository();
    bool awaitsCreation(const std::string& folder) const;
    // A read session on the repository the engine holds (none without an engine).
    void openHistorySession();
    std::shared_ptr<HistorySession> historySession() const;
    bool hasRepository() const { return engine_ != nullptr; }
    TrackFilter filterFor(const TrackingJob& job) const;
    // What the job tracks, never anything in the repository folder.
    static TrackFilter filterFor(const TrackingJob& job, const std::string& repositoryFolder);
    std::optional<TrackingJob> trackedJobOf(const std::wstring& path);
    // The job as the callers get it: whether its recording stands still is told with it.
    TrackingJob withRecordingState(TrackingJob job) const;
    // Whether the item is on disk or in the newest revision.
    bool isKnownItem(const std::string& path) const;
    void record(const ReportedEvent& event);
    void recordInJob(const ReportedEvent& event, const TrackingJob& job);
    // Whether the item is gone and an event in the queue records that: a rename from its path,
    // or the deletion or creation of a folder above it (below the job's folder).
    bool isLeftToAQueuedEvent(const std::string& path, const std::string& jobFolder);
    // Whether the job folder's working copy is not its own but a checkout the user made (the
    // folder lies in one): then nothing of the job is written, which is told once.
    bool jobInUserCheckout(const std::string& jobFolder);
    // Checkouts told of for the job that are gone are recorded again from now on.
    void lookAgainAtUserCheckouts(const std::string& jobFolder);
    // The event without what lies in the user's own checkouts inside the job folder (told once
    // each): a move across a checkout's edge is the deletion or creation on the job's side.
    std::optional<ReportedEvent> withoutUserCheckouts(const ReportedEvent& event, const std::string& jobFolder);
    std::function<void(const std::string&)> userCheckoutReporter();
    // Logs and reports the revision with its own message; `kind` stands in when that cannot
    // be read.
    void announce(long revision, const char* kind, const std::string& path);
    void postEvent(ReportedEvent event, const std::wstring& reported);
    void rescanLater(const TrackingJob& job);
    void rescan(const TrackingJob& job);
    // Runs a recording step of the job; where the working copy was left locked, cleans it up
    // (rebuilds it where that fails) and runs the step again.
    long recordWithCleanUp(const std::string& jobFolder, const std::function<long()>& step);
    // Mends the job's working copy after the failure of a step: cleans it up, or rebuilds it
    // where that fails or its records lack a revision. Rethrows the failure where it is none of
    // the working copy's; throws WorkingCopyNotCleanedUp where it cannot be mended.
    void mendWorkingCopy(const std::string& jobFolder, const std::exception& failure);
    // Whether the job's working copy lacks a revision the repository holds (false where that
    // cannot be asked).
    bool lacksRevisions(const std::string& jobFolder);
    // Rebuilds the job's working copy that cannot be cleaned up or lacks a revision, and has the
    // job caught up; not again for a cause a rebuild did not mend. Throws
    // WorkingCopyNotCleanedUp when it is not rebuilt.
    void rebuildWorkingCopy(const std::string& jobFolder, const std::exception& cleanUpFailure);
    // Rebuilds the job's own working copy where it cannot be used as it is (read afresh, not
    // from what the library and the ownership rule keep); answers whether it did. Throws as
    // rebuildWorkingCopy.
    bool rebuildIfUnusable(const std::string& jobFolder, bool readAfresh);
    // Asks for a catch-up of the job after the retry's delay.
    void catchUpLater(const std::string& jobFolder, const std::exception& failure);
    // Working copies a killed server left locked are cleaned up before anything records.
    void cleanUpLeftLocks();
    void readLeftStagingFolders();
    // What the history's reads opened of the working copies is closed, so that one can go.
    void closeHistoryWorkingCopies();
    // Removes what is left of the folder's working copy once its files are closed elsewhere;
    // answers what is left meanwhile (code 0: nothing).
    ErrorResult removeAdministrationLater(const std::string& folder, const FolderIdentity& administration,
                                          const std::exception& firstFailure);
    // Removes what earlier removals left and can go now.
    void finishUnfinishedRemovals();
    ErrorResult checkNewRepositoryFolder(const std::string& folder) const;
    // `from` is a copy: the engine that holds the old folder name goes during the move.
    ErrorResult moveRepository(std::string from, const std::string& to);
    void relocateWorkingCopies(WorkingCopyRecorder& recorder, const std::vector<std::string>& workingCopies,
                               const std::string& fromUrl, const std::string& toUrl);
    std::vector<std::string> workingCopiesOfJobs() const;
    long revisionAtDate(std::int64_t date);
    bool isSafeExportTarget(const std::string& target) const;
    // Records what is on disk at `path` in a tracked folder and not yet in the history, before
    // something replaces it; a refusal when it is there but not tracked, so nothing may replace it.
    ErrorResult recordBeforeReplacing(const std::string& path);
    static ErrorResult answerOf(const std::string& path, const RestoreOutcome& outcome);
    std::optional<long> log(const char* operation, const std::function<long()>& step);
    void watchpostNotStarted(const std::wstring& problem);
    void keepWatchStops(std::vector<WatchStop> stops);
    // Whether Watchpost said it cannot see the changes of the tracked folder, or of part of it.
    bool watchpostStops(const std::wstring& jobFolder) const;
    // Whether changes in the tracked folder may be missing from the history for now: the server
    // cannot record them, or Watchpost cannot see them.
    bool isRecordingStopped(const std::wstring& jobFolder) const;
    // Whether a checkout of the user's own inside the folder is left out.
    bool holdsLeftOutCheckout(const std::wstring& folder) const;
    static bool isCheckoutBelow(const RecordingNotices::CurrentStop& stop, const std::wstring& path);
    // Whether the recording found the job folder in a checkout of the user's (and said so).
    bool isInUserCheckout(const std::wstring& jobFolder) const;
    // Whether the path lies in a checkout of the user's own that is left out (and said so).
    bool isInLeftOutCheckout(const std::wstring& path) const;
    bool anyCurrentStop(const std::function<bool(const RecordingNotices::CurrentStop&)>& matches) const;
    // The checkout of the user's own that the job holding `path` leaves out and that holds it.
    std::optional<std::string> leftOutCheckoutHolding(const std::string& path);

    // The recording lock.
    std::recursive_mutex mutex_;
    ServerSettings settings_;
    WatchpostControl& watchpost_;
    ChangeReporter reporter_;
    std::atomic<std::int32_t> trayIconValue_ = 1;
    RecordingNotices notices_;
    NoticedRecordingTrouble noticedTrouble_{notices_};
    UserCheckouts userCheckouts_;
    // The working copies this server made: its own also where they cannot be read.
    OwnWorkingCopies ownCopies_;
    std::unique_ptr<Engine> engine_;
    mutable std::mutex historyMutex_; // guards the pointer only
    mutable std::mutex watchStopsMutex_;
    std::mutex dataFolderMutex_;
    std::optional<bool> dataFolderWritable_; // as last told
    std::vector<WatchStop> watchStops_; // as Watchpost last told them
    std::shared_ptr<HistorySession> history_;
    ViewCopies views_;
    StagingRecords staging_;
    // The staging folders of the restores a killed server did not finish, read at the start
    // (before any restore of this server lists its own).
    std::vector<StagingRecords::Entry> leftStaging_;
    std::thread stagingSweep_;
    UnfinishedRemovals unfinishedRemovals_;
    RepositoryMoveSteps moveSteps_ = RepositoryMoveSteps::standard();
    CatchUpRetry retries_;
    // Per job folder, why its working copy was rebuilt, until a step of the job succeeds.
    std::map<std::string, std::string> rebuiltFor_;
    // Job folders whose working copy the start found behind the repository, until a catch-up
    // rebuilt and compared them.
    std::set<std::string> rebuildDue_;
    std::unique_ptr<EventWorker> worker_;
};

} // namespace hubworks
