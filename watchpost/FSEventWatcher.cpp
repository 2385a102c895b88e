#include "watchpost/FSEventWatcher.h"

#include "watchpost/CDelayedNotificationThread.h"
#include "platform/fswatch/UnseenFileSystem.h"
#include "watchpost/NoticedWatchConditions.h"
#include "watchpost/NullDispatcher.h"
#include "watchpost/Win32Error.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// FILE_NOTIFY_CHANGE_FILE_NAME | DIR_NAME | SIZE | LAST_WRITE | CREATION.
constexpr std::uint32_t driveNotifyFilter = 0x5B;

// The working copy's own folder: the core server writes there, nothing there is the user's.
constexpr std::wstring_view administrativeFolder = L".svn";

// Whether a component of `path` is the administrative folder; a name that merely contains the
// text ("notes.svn.txt") is the user's.
bool isInAdministrativeFolder(std::wstring_view path)
{
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L'/', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == administrativeFolder)
            return true;
        start = end + 1;
    }
    return false;
}

// Delayed job removals still on their way, process-wide; waiters are woken by the last one.
class PendingRemovals {
public:
    void add()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void remove()
    {
        std::lock_guard lock(mutex_);
        if (--count_ == 0)
            noneLeft_.notify_all();
    }
    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void waitUntilNone()
    {
        std::unique_lock lock(mutex_);
        noneLeft_.wait(lock, [this] { return count_ == 0; });
    }
    bool waitUntilNone(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return noneLeft_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable noneLeft_;
    int count_ = 0;
};

PendingRemovals& pendingRemovals()
{
    static PendingRemovals removals;
    return removals;
}

// The folder to watch for a job folder: its target when it is a symbolic link (inotify does not
// follow a link it is asked to watch), else the folder itself.
std::wstring folderToWatch(const std::wstring& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(StringUtil::convertToUTF8(folder));
    if (!fs::is_symlink(path, error))
        return folder;
    const fs::path target = fs::canonical(path, error);
    return error ? folder : StringUtil::convertFromUTF8(target.string());
}

// `path` with `from` at its start replaced by `to`; empty when `from` does not start it.
std::wstring replacePrefix(const std::wstring& path, const std::wstring& from, const std::wstring& to)
{
    if (path == from)
        return to;
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == L'/')
        return to + path.substr(from.size());
    return {};
}

} // namespace

FSEventWatcher::Options FSEventWatcher::withDefaults(Options options, Logger* logger)
{
    if (!options.conditions)
        options.conditions = std::make_shared<NoticedWatchConditions>(logger, NoticedWatchConditions::processNotices(),
                                                                      options.unseenChangesPeriod);
    if (!options.makeBackend)
        options.makeBackend = [] {
            return platform::makeFileSystemWatcher({StringUtil::convertToUTF8(std::wstring(administrativeFolder))});
        };
    if (!options.unseenFileSystemOf)
        options.unseenFileSystemOf = platform::unseenFileSystemOf;
    return options;
}

FSEventWatcher::FSEventWatcher(const std::wstring& root, Options options)
    : logger_(options.logger ? options.logger : Logger::getInstance()),
      options_(withDefaults(std::move(options), logger_)),
      directoryWatcher_(
          std::make_unique<CDirectoryChangeWatcher>(false, 1, options_.makeBackend, logger_, options_.conditions)),
      root_(root),
      preDispatcher_(options_.preDispatchHold)
{
    startWatching();
}

FSEventWatcher::~FSEventWatcher()
{
    refreshQueue_.close(platform::TimerQueue::Wait::ForRunningCallbacks);
    // A pending removal still refers to this watcher: it must have run before the watcher goes.
    pendingRemovals().waitUntilNone();
    // Stopped outside the list lock: a stop waits for the notification thread, which may be
    // waiting for that lock to hand on an event.
    directoryWatcher_->unwatchAll();
    {
        std::lock_guard lock(listLock_);
        directoryWatcher_.reset();
    }
    preDispatcher_.stop();
    std::lock_guard lock(listLock_);
    jobs_.clear();
}

int FSEventWatcher::pendingUnwatchers()
{
    return pendingRemovals().count();
}

void FSEventWatcher::startWatching()
{
    syncWatches();
}

// ---- jobs ----------------------------------------------------------------------------------

bool FSEventWatcher::watchJob(const TrackingJob& job)
{
    const std::wstring path = job.getPath().getLocalPath();
    if (path.empty() || path.front() != L'/') {
        logger_->errorf(L"FSEventWatcher::watchJob()", L"Job %d is not watched: its path \"%s\" names no drive",
                        job.getId(), path.c_str());
        return false;
    }
    if (!job.getPath().isNormalPath()) {
        logger_->errorf(L"FSEventWatcher::watchJob()",
                        L"Job %d is not watched: its path \"%s\" is not an absolute path without \".\" or \"..\"",
                        job.getId(), path.c_str());
        return false;
    }
    // A job removed a moment ago should be gone before it is watched again, but a removal
    // that never comes must not stall the server thread for good.
    if (!pendingRemovals().waitUntilNone(options_.pendingUnwatchLimit))
        logger_->errorf(L"FSEventWatcher::watchJob()",
                        L"Job %d is watched while earlier job removals are still pending", job.getId());
    bool replacesARemoval = false;
    {
        std::lock_guard lock(listLock_);
        bool known = false;
        for (const auto& entry : jobs_) {
            if (entry.job.getId() != job.getId())
                continue;
            known = known || !entry.removalPending;
            replacesARemoval = replacesARemoval || entry.removalPending;
        }
        // An entry whose removal is still on its way (the wait above gave up) is not the job's
        // any more: the job gets a new one in front of it, which the late removal leaves alone.
        if (!known) {
            jobs_.push_front(JobEntry{job, options_.makeDispatcher(job)});
            checkFileSystemOf(jobs_.front());
        }
    }
    if (replacesARemoval)
        stopIgnoring(path);
    syncWatches();
    return true;
}

void FSEventWatcher::unwatchJob(const TrackingJob& job)
{
    {
        std::lock_guard lock(listLock_);
        for (auto& entry : jobs_) {
            if (entry.job.getId() == job.getId() && !entry.removalPending) {
                entry.removalPending = true;
                break;
            }
        }
    }
    startIgnoring(job.getPath().getLocalPath());
    std::this_thread::sleep_for(options_.unwatchDelay);
    auto* unwatcher = new JobUnwatcherThread(job, this);
    unwatcher->setDueTime(static_cast<std::uint32_t>(options_.removalDelay.count()));
    unwatcher->start();
}

// The dispatcher is deleted after the list lock is released: its stop may wait for a slow
// report, and the notification thread needs that lock for every event.
void FSEventWatcher::removeJob(const TrackingJob& job)
{
    std::unique_ptr<IEventDispatcher> removed;
    bool watchedAgain = false;
    {
        std::lock_guard lock(listLock_);
        auto doomed = jobs_.end();
        for (auto entry = jobs_.begin(); entry != jobs_.end(); ++entry) {
            if (entry->job.getId() != job.getId())
                continue;
            if (doomed == jobs_.end() || entry->removalPending)
                doomed = entry; // the list is newest first: the last marked one is the oldest
        }
        if (doomed != jobs_.end()) {
            if (doomed->unseenChanges)
                options_.conditions->cleared(WatchConditions::Condition::UnseenChanges,
                                             doomed->job.getPath().getLocalPath());
            preDispatcher_.forgetDispatcher(*doomed->dispatcher);
            removed = std::move(doomed->dispatcher);
            jobs_.erase(doomed);
        }
        for (const auto& entry : jobs_)
            watchedAgain = watchedAgain || (entry.job.getId() == job.getId() && !entry.removalPending);
    }
    removed.reset();
    if (!watchedAgain)
        stopIgnoring(job.getPath().getLocalPath());
    syncWatches();
}

void FSEventWatcher::pauseJob(std::int32_t jobId)
{
    std::lock_guard lock(listLock_);
    for (auto& entry : jobs_) {
        if (entry.job.getId() != jobId)
            continue;
        entry.job.setPaused();
        if (options_.updateDispatcher)
            options_.updateDispatcher(*entry.dispatcher, entry.job);
        directoryWatcher_->clearIgnoredUnder(asWatched(entry.job.getPath().getLocalPath()));
        return;
    }
}

void FSEventWatcher::resumeJob(std::int32_t jobId)
{
    std::lock_guard lock(listLock_);
    for (auto& entry : jobs_) {
        if (entry.job.getId() != jobId)
            continue;
        entry.job.setActive();
        if (options_.updateDispatcher)
            options_.updateDispatcher(*entry.dispatcher, entry.job);
        return;
    }
}

void FSEventWatcher::startIgnoring(const std::wstring& path)
{
    directoryWatcher_->startIgnoring(asWatched(path));
}

void FSEventWatcher::stopIgnoring(const std::wstring& path)
{
    directoryWatcher_->stopIgnoring(asWatched(path));
}

std::wstring FSEventWatcher::asTracked(const std::wstring& watchedPath)
{
    std::lock_guard lock(linkLock_);
    for (const auto& [target, folder] : linkedFolders_) {
        if (std::wstring tracked = replacePrefix(watchedPath, target, folder); !tracked.empty())
            return tracked;
    }
    return watchedPath;
}

std::wstring FSEventWatcher::asWatched(const std::wstring& trackedPath)
{
    std::lock_guard lock(linkLock_);
    for (const auto& [target, folder] : linkedFolders_) {
        if (std::wstring watched = replacePrefix(trackedPath, folder, target); !watched.empty())
            return watched;
    }
    return trackedPath;
}

// ---- the watched folders -------------------------------------------------------------------

// On the notification thread a plain wait could close a circle (the holder may be waiting for a
// notice this thread delivers), so that thread delivers notices while it waits.
std::unique_lock<std::mutex> FSEventWatcher::lockWatches()
{
    if (!CDelayedNotificationThread::isNotificationThread())
        return std::unique_lock(watchLock_);
    std::unique_lock lock(watchLock_, std::defer_lock);
    CDelayedNotificationThread::waitUntil([&] { return lock.try_lock(); });
    return lock;
}

// Each job's folder with its subfolders, and its parent folder alone; the directory watcher
// delivers a change once however many of these watches cover it.
void FSEventWatcher::syncWatches()
{
    const auto lock = lockWatches();
    std::map<std::wstring, bool> wanted;
    std::map<std::wstring, std::wstring> linked;
    {
        std::lock_guard list(listLock_);
        for (const auto& entry : jobs_) {
            const FileLocation folder = entry.job.getPath();
            const std::wstring watched = folderToWatch(folder.getLocalPath());
            wanted[watched] = true;
            if (watched != folder.getLocalPath())
                linked.emplace(watched, folder.getLocalPath());
            const std::wstring parent = folder.getParent().getLocalPath();
            if (!parent.empty())
                wanted.try_emplace(parent, false);
        }
    }
    {
        std::lock_guard links(linkLock_);
        linkedFolders_ = std::move(linked);
    }
    for (auto watched = watchedFolders_.begin(); watched != watchedFolders_.end();) {
        const auto want = wanted.find(watched->first);
        if (want == wanted.end() || want->second != watched->second) {
            directoryWatcher_->unwatchDirectory(watched->first);
            watched = watchedFolders_.erase(watched);
        } else {
            ++watched;
        }
    }
    for (const auto& [folder, withSubfolders] : wanted) {
        if (watchedFolders_.contains(folder))
            continue;
        const std::uint32_t error = directoryWatcher_->watchDirectory(folder, driveNotifyFilter, this, withSubfolders);
        if (error == 0)
            watchedFolders_.emplace(folder, withSubfolders);
        else
            logger_->errorf(L"FSEventWatcher::startWatching()", L"Cannot watch %s: error %d", folder.c_str(),
                            static_cast<int>(error));
    }
}

// ---- events --------------------------------------------------------------------------------

void FSEventWatcher::getAndLockDispatcher(const FSEvent& event)
{
    IEventDispatcher* candidate = &NullDispatcher::instance();
    std::lock_guard lock(listLock_);
    const FileLocation location(event.getFile());
    for (const auto& entry : jobs_) {
        if (entry.job.contains(location)) {
            logger_->eventRawf(L"FSEventWatcher::getAndLockDispatcher()", L"Using dispatcher for job %s",
                               entry.job.getPath().toString().c_str());
            candidate = entry.dispatcher.get();
            break;
        }
    }
    preDispatcher_.registerForDispatching(event, *candidate);
}

void FSEventWatcher::fileAdded(const std::wstring& path)
{
    getAndLockDispatcher(FSEvent::createCreatedEvent(asTracked(path)));
}

void FSEventWatcher::fileRemoved(const std::wstring& path)
{
    getAndLockDispatcher(FSEvent::createDeletedEvent(asTracked(path)));
}

void FSEventWatcher::fileRenamed(const std::wstring& oldPath, const std::wstring& newPath)
{
    getAndLockDispatcher(FSEvent::createRenamedEvent(asTracked(oldPath), asTracked(newPath)));
}

void FSEventWatcher::fileModified(const std::wstring& path)
{
    getAndLockDispatcher(FSEvent::createChangedEvent(asTracked(path)));
}

// An overflow leaves the watches working (the directory watcher logged it and has watched the
// folders that appeared meanwhile), but what changed in the meantime is unknown: every job of
// the drive is asked to catch up. Any other failed read removed the watches, so they are
// started again.
void FSEventWatcher::readFailed(std::uint32_t errorCode, const std::wstring& directory)
{
    if (errorCode == win32::ERROR_NOTIFY_ENUM_DIR) {
        catchUpEveryJob();
        return;
    }
    logger_->errorf(L"FSEventWatcher::readFailed()", L"Watching %s failed (error %d); watching again",
                    directory.c_str(), static_cast<int>(errorCode));
    directoryWatcher_->unwatchAll();
    {
        const auto lock = lockWatches();
        watchedFolders_.clear();
    }
    startWatching();
}

// Each job gets its own request, also a job nested in another one's folder.
void FSEventWatcher::catchUpEveryJob()
{
    std::lock_guard lock(listLock_);
    for (const auto& entry : jobs_) {
        if (entry.removalPending)
            continue;
        logger_->infof(L"FSEventWatcher::readFailed()", L"Changes may have been missed: bringing %s up to date",
                       entry.job.getPath().getLocalPath().c_str());
        catchUp(entry);
    }
}

// A change of a job's own folder, which the core server takes as "compare this job with its
// working copy". It goes the job's usual way, after the job's events already on their way.
void FSEventWatcher::catchUp(const JobEntry& entry)
{
    preDispatcher_.registerForDispatching(FSEvent::createChangedEvent(entry.job.getPath().getLocalPath()),
                                          *entry.dispatcher);
}

// Called under the list lock.
void FSEventWatcher::checkFileSystemOf(JobEntry& entry)
{
    const std::wstring folder = entry.job.getPath().getLocalPath();
    const std::string fileSystem = options_.unseenFileSystemOf(StringUtil::convertToUTF8(folderToWatch(folder)));
    if (fileSystem.empty())
        return;
    entry.unseenChanges = true;
    options_.conditions->raised(WatchConditions::Condition::UnseenChanges, folder,
                                StringUtil::convertFromUTF8(fileSystem));
    std::call_once(refreshStarted_, [this] { scheduleRefresh(); });
}

void FSEventWatcher::scheduleRefresh()
{
    refreshQueue_.addTimer(options_.unseenChangesPeriod, [this] {
        refreshUnseenJobs();
        scheduleRefresh();
    });
}

// What inotify did not see there is recorded within one period. A paused job is left alone:
// resuming it brings it up to date anyway.
void FSEventWatcher::refreshUnseenJobs()
{
    std::lock_guard lock(listLock_);
    for (const auto& entry : jobs_) {
        if (entry.unseenChanges && !entry.removalPending && !entry.job.isPaused())
            catchUp(entry);
    }
}

void FSEventWatcher::watchStarted(std::uint32_t, const std::wstring&) {}

void FSEventWatcher::watchStopped(const std::wstring&) {}

bool FSEventWatcher::acceptNotification(std::uint32_t, const std::wstring& path, const std::wstring& newPath)
{
    catchUpWhereCheckoutCameOrWent(path);
    if (!newPath.empty())
        catchUpWhereCheckoutCameOrWent(newPath);
    return !isInAdministrativeFolder(path);
}

// A ".svn" that appears or goes below a job folder makes a checkout of the user's there, or ends
// one: the job is brought up to date, so that the core server leaves the checkout out, or
// records its files again.
void FSEventWatcher::catchUpWhereCheckoutCameOrWent(const std::wstring& watchedPath)
{
    const std::size_t slash = watchedPath.rfind(L'/');
    if (slash == std::wstring::npos || slash == 0 || watchedPath.compare(slash + 1, std::wstring::npos, administrativeFolder) != 0)
        return;
    const FileLocation folder(asTracked(watchedPath.substr(0, slash)));
    std::lock_guard lock(listLock_);
    for (const auto& entry : jobs_) {
        if (entry.removalPending || entry.job.isPaused() || !entry.job.getPath().isParentOf(folder))
            continue;
        logger_->infof(L"FSEventWatcher::acceptNotification()",
                       L"A working copy came or went at %s: bringing %s up to date", folder.getLocalPath().c_str(),
                       entry.job.getPath().getLocalPath().c_str());
        catchUp(entry);
        return;
    }
}

// ---- delayed removal -----------------------------------------------------------------------

JobUnwatcherThread::JobUnwatcherThread(const TrackingJob& job, FSEventWatcher* watcher)
    : job_(job), watcher_(watcher)
{
    pendingRemovals().add();
}

JobUnwatcherThread::~JobUnwatcherThread()
{
    pendingRemovals().remove();
}

void JobUnwatcherThread::fire()
{
    watcher_->removeJob(job_);
    dispose();
}
