/*
 * Builds the server's state around the configuration file and keeps what Watchpost reports. The
 * constructor tidies what a killed server left, opens the repository and its read session, and
 * only then starts the event worker and gives Watchpost its callbacks. Catch-ups from Watchpost go
 * through the same worker queue as reported events, so they are recorded in order with them.
 * Notices tell the user of stops and returns: an unopenable repository, an unwritable data folder,
 * a Watchpost that cannot start.
 */
#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"
#include "hubworks/StorablePath.h"

#include "platform/base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace hubworks {

using namespace core_server;

CoreServer::CoreServer(std::wstring configFile, WatchpostControl& watchpost, ChangeReporter reporter,
                       RecordingNotices::Options notices)
    : settings_(std::move(configFile)), watchpost_(watchpost), reporter_(std::move(reporter)),
      notices_(std::move(notices)),
      userCheckouts_(notices_, fs::path(utf8(settings_.configFile())).parent_path() / "told-checkouts"),
      ownCopies_(fs::path(utf8(settings_.configFile())).parent_path() / "own-working-copies"),
      staging_(fs::path(utf8(settings_.configFile())).parent_path() / "staging"),
      unfinishedRemovals_(fs::path(utf8(settings_.configFile())).parent_path() / "unfinished-removals")
{
    retries_.setTrouble(&noticedTrouble_);
    readLeftStagingFolders();
    finishUnfinishedRemovals();
    views_.removeExpired();
    openRepository();
    cleanUpLeftLocks();
    // The worker is made only after the left locks are cleaned up, so no event records into a
    // working copy still locked.
    worker_ = std::make_unique<EventWorker>([this](const ReportedEvent& event) { record(event); });
    // Each catch-up is posted as a Rescan or RescanAll event rather than run on Watchpost's
    // thread.
    watchpost_.setCatchUp({[this](const std::string& jobFolder) {
                               worker_->post({ReportedEvent::Kind::Rescan, jobFolder, {}});
                           },
                           [this] { worker_->post({ReportedEvent::Kind::RescanAll, {}, {}}); },
                           [this](const std::wstring& problem) { watchpostNotStarted(problem); },
                           [this](std::vector<WatchStop> stops) { keepWatchStops(std::move(stops)); }});
}

void CoreServer::keepWatchStops(std::vector<WatchStop> stops)
{
    // The list is replaced whole under the lock, so a reader in watchpostStops sees either the old
    // list or the new one.
    std::lock_guard lock(watchStopsMutex_);
    watchStops_ = std::move(stops);
}

bool CoreServer::watchpostStops(const std::wstring& jobFolder) const
{
    std::lock_guard lock(watchStopsMutex_);
    // An empty list, which is what there is before Watchpost has told anything, answers false.
    return std::any_of(watchStops_.begin(), watchStops_.end(), [&jobFolder](const WatchStop& stop) {
        return RecordingNotices::stopConcerns(stop.folder, jobFolder);
    });
}

void CoreServer::watchpostNotStarted(const std::wstring& problem)
{
    // The stop names no folder: it concerns every job, not one.
    notices_.stopped(RecordingStop::WatchpostNotStarted, L"", problem,
                     L"Nothing is lost: what changes meanwhile is recorded then. To start it at once, log in again.");
}

void CoreServer::checkDataFolder(const std::filesystem::path& dataFolder)
{
    const bool writable = ::access(dataFolder.c_str(), W_OK) == 0;
    // errno is saved at once, before the lock and the calls below can change it.
    const int error = errno;
    {
        std::lock_guard lock(dataFolderMutex_);
        // The optional is empty on the first call, so that call always goes on: a writable folder
        // then clears any earlier DataFolderUnwritable stop.
        if (dataFolderWritable_ == writable)
            return;
        dataFolderWritable_ = writable;
    }
    // The notices are told outside the lock.
    if (writable) {
        notices_.recordingAgain(RecordingStop::DataFolderUnwritable, wide(dataFolder.string()));
        return;
    }
    const std::wstring folder = wide(dataFolder.string());
    const std::wstring reason = wide(platform::errnoText(error));
    Logger::getInstance()->errorf(source,
                                  L"The data folder %s cannot be written (%s): its log, the configuration's changes and "
                                  L"restores fail; the ERROR lines go to standard error only. Changes are still "
                                  L"recorded into the repository.",
                                  folder.c_str(), reason.c_str());
    notices_.stopped(RecordingStop::DataFolderUnwritable, folder,
                     L"Its log is not written, and tracking another folder, changing options and restoring "
                     L"fail (" + reason + L"). Changes in the tracked folders are still recorded.",
                     L"Make the folder writable for your user again; Chronodex uses it again as soon as it "
                     L"can write there.");
}

CoreServer::~CoreServer()
{
    // Watchpost is given empty callbacks first, so it posts nothing new to the worker being torn
    // down.
    watchpost_.setCatchUp({});
    // The event in hand may still post a later catch-up: the worker stays reachable until it ends.
    if (worker_)
        worker_->stop();
    worker_.reset();
    // A std::thread still joinable when destroyed would end the program.
    if (stagingSweep_.joinable())
        stagingSweep_.join();
}

void CoreServer::openRepository()
{
    // The engine goes first, so a failed or skipped open leaves none, and the read session
    // reopened below goes with it.
    engine_.reset();
    const std::string folder = utf8(settings_.repositoryPath());
    if (awaitsCreation(folder)) {
        Logger::getInstance()->infof(source, L"There is no repository at %s yet: it is created before a folder is tracked.",
                                     wide(folder).c_str());
    } else if (!folder.empty()) {
        try {
            engine_ = std::make_unique<Engine>(folder, staging_, ownCopies_, userCheckoutReporter());
            // Every job is brought up to date once the system starts on it.
            notices_.recordingAgain(RecordingStop::RepositoryUnreachable, L"");
        } catch (const std::exception& error) {
            Logger::getInstance()->errorf(source, L"The repository %s cannot be opened: %s", wide(folder).c_str(),
                                          describe(error).c_str());
            const TroubleText told = repositoryOpenTroubleText(
                TroubleScene::found(folder, {}, false, Logger::getInstance()->getLogFilePath()));
            notices_.stopped(RecordingStop::RepositoryUnreachable, L"", told.problem, told.remedy);
        }
    }
    // Without an engine the user checkouts get an empty repository id.
    userCheckouts_.setRepositoryUuid(engine_ ? engine_->repository.uuid() : std::string());
    // The history session follows the engine: a new one, or none.
    openHistorySession();
}

// The configuration names the repository before it is created (a first start). With folders
// tracked it was created already, since a new one cannot be made while folders are tracked: one
// missing then is on a disk that is not there.
bool CoreServer::awaitsCreation(const std::string& folder) const
{
    std::error_code error;
    // Example: no jobs, a folder that is not a repository, and missing or empty, awaits creation;
    // a folder holding other files does not, so the open is tried and fails. With an error_code,
    // exists answers false on failure, which counts as missing.
    return !folder.empty() && settings_.jobs().empty() && !Repository::isRepository(folder)
        && (!fs::exists(folder, error) || isEmptyFolder(folder));
}

std::function<void(const std::string&)> CoreServer::userCheckoutReporter()
{
    // The callback holds `this`: it must not outlive the server.
    return [this](const std::string& checkout) { userCheckouts_.leftOut(checkout); };
}

void CoreServer::openHistorySession()
{
    std::shared_ptr<HistorySession> session;
    if (engine_) {
        try {
            // The session is opened outside the lock, so readers fetching history_ do not wait for
            // the open.
            session = std::make_shared<HistorySession>(engine_->repository.folder(), staging_);
        } catch (const std::exception& error) {
            Logger::getInstance()->errorf(source, L"The history of %s cannot be read: %s",
                                          wide(engine_->repository.folder()).c_str(), describe(error).c_str());
        }
    }
    std::lock_guard lock(historyMutex_);
    history_ = std::move(session);
}

std::shared_ptr<CoreServer::HistorySession> CoreServer::historySession() const
{
    std::lock_guard lock(historyMutex_);
    // A copy of the shared pointer is handed out, so a read in progress keeps its session while
    // openHistorySession replaces it.
    return history_;
}

TrackFilter CoreServer::filterFor(const TrackingJob& job) const
{
    // Without an engine the repository folder is empty, and nothing is kept out on its account.
    return filterFor(job, engine_ ? engine_->repository.folder() : std::string());
}

TrackFilter CoreServer::filterFor(const TrackingJob& job, const std::string& repositoryFolder)
{
    // The filter holds copies of the job and the folder, so it stays valid when the settings
    // change afterwards.
    return [job, repository = repositoryFolder](const std::string& path) {
        if (!repository.empty() && isSameOrBelow(path, repository))
            return false;
        return job.isTracked(FileLocation(wide(path)));
    };
}

void CoreServer::announce(long revision, const char* kind, const std::string& path)
{
    if (revision <= 0)
        return;
    // What was recorded may differ from the kind of the event (a safe save by rename is a
    // change): the revision's own message says it.
    std::string message = kind;
    try {
        // If the message cannot be read, `kind` is what gets logged and reported.
        message = engine_->repository.messageOf(revision);
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"No message for revision %d: %s", static_cast<int>(revision),
                                      describe(error).c_str());
    }
    Logger::getInstance()->infof(source, L"Recorded revision %d (%S) for %s", static_cast<int>(revision),
                                 message.c_str(), wide(printablePath(path)).c_str());
    // The reporter may be empty, since it defaults to none.
    if (reporter_)
        reporter_(revision, message, path);
}

bool CoreServer::isKnownItem(const std::string& path) const
{
    std::error_code error;
    // symlink_status counts a dangling link as on disk; any error falls through to the repository.
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found && !error)
        return true;
    try {
        // Without an engine, or when the lookup throws, the item is unknown.
        return engine_ && engine_->repository.kindOf(path, engine_->repository.youngest()) != NodeKind::None;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<TrackingJob> CoreServer::trackedJobOf(const std::wstring& path)
{
    const std::string local = localPath(path);
    // A path with no local form belongs to no job.
    if (local.empty())
        return std::nullopt;
    return settings_.jobContaining(FileLocation(wide(local)));
}

} // namespace hubworks
