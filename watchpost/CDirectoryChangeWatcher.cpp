/*
 * Implements the watcher around one worker thread that owns the file-system backend and the list
 * of listening watches. Callers on any thread turn watch and unwatch into start and stop requests:
 * they queue the request, wake the worker and block until it completes the request. The worker
 * loops between waiting for a batch of changes and serving queued requests. Each change goes
 * through the covering watches' wrappers to their handlers on the notification thread. The table
 * owns the watches, but each is deleted through dispose, so no queued record outlives its watch.
 */
#include "watchpost/CDirectoryChangeWatcher.h"

#include "platform/base/SystemError.h"
#include "watchpost/CDirectoryChangeHandler.h"
#include "watchpost/Win32Error.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace {

const wchar_t* const workerSource = L"CDirectoryChangeWatcher::workerThread()";
const wchar_t* const watchSource = L"CDirectoryChangeWatcher::watchDirectory()";

// The start request was still waiting when the worker was told to end.
constexpr std::uint32_t ERROR_OPERATION_ABORTED = 995;

// Strips every trailing slash but keeps a lone root, so "/a/b//" and "/a/b" name the same watch
// while "/" stays "/".
std::wstring withoutTrailingSlash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

// A burst drains thousands of changes into one batch; its storage is not kept for the next.
void releaseLargeBatch(std::vector<platform::FsChange>& changes)
{
    // A vector that grew past 1024 entries is swapped with an empty one to free its storage. A
    // batch that reached 5000 changes drops to zero capacity, while one of 800 keeps its buffer
    // for the next wait.
    constexpr std::size_t keptCapacity = 1024;
    if (changes.capacity() > keptCapacity)
        std::vector<platform::FsChange>().swap(changes);
}

bool isFolder(const std::wstring& path)
{
    struct stat status {};
    // Only absolute paths are checked: an empty or relative path is rejected without calling stat.
    // Because stat follows symlinks, a link to a folder counts as a folder.
    return !path.empty() && path.front() == L'/' && ::stat(StringUtil::convertToUTF8(path).c_str(), &status) == 0
        && S_ISDIR(status.st_mode);
}

} // namespace

CDirectoryChangeWatcher::CDirectoryChangeWatcher(bool appHasGUI, std::uint32_t filterFlags)
    : CDirectoryChangeWatcher(appHasGUI, filterFlags, [] { return platform::makeFileSystemWatcher(); }, nullptr)
{
}

// A zero filterFlags becomes FILTERS_CHECK_FILE_NAME_ONLY, a null logger becomes the shared Logger
// instance, and null conditions become LoggedWatchConditions that write to that logger.
CDirectoryChangeWatcher::CDirectoryChangeWatcher(bool appHasGUI, std::uint32_t filterFlags,
                                                 BackendFactory backendFactory, Logger* logger,
                                                 std::shared_ptr<WatchConditions> conditions)
    : appHasGUI_(appHasGUI),
      filterFlags_(filterFlags == 0 ? CDelayedDirectoryChangeHandler::FILTERS_CHECK_FILE_NAME_ONLY : filterFlags),
      backendFactory_(std::move(backendFactory)),
      logger_(logger ? logger : Logger::getInstance()),
      conditions_(conditions ? std::move(conditions) : std::make_shared<LoggedWatchConditions>(logger_))
{
}

CDirectoryChangeWatcher::~CDirectoryChangeWatcher()
{
    // Stops every watch and joins the worker while the backend and the locks still exist.
    unwatchAll();
}

// ---- watching and unwatching ----------------------------------------------------------------

std::uint32_t CDirectoryChangeWatcher::watchDirectory(const std::wstring& directory, std::uint32_t notifyFilter,
                                                      CDirectoryChangeHandler* handler, bool watchSubtree,
                                                      const std::wstring& includeFilter,
                                                      const std::wstring& excludeFilter)
{
    if (directory.empty() || notifyFilter == 0 || !handler)
        return win32::ERROR_INVALID_PARAMETER;
    const std::wstring folder = withoutTrailingSlash(directory);
    if (!isFolder(folder))
        return win32::ERROR_BAD_PATHNAME;
    // Watching a folder that is already watched first removes the old watch, so the new handler
    // and filters replace it instead of adding a second watch.
    if (isWatched(folder))
        unwatchDirectory(folder);

    auto watch = std::make_unique<CDirWatchInfo>(handler, folder, notifyFilter, watchSubtree, includeFilter,
                                                 excludeFilter, appHasGUI_, filterFlags_);
    std::uint32_t error = 0;
    try {
        // The worker lock covers both starting the worker and posting the request, so unwatchAll
        // cannot stop the worker between the two steps.
        std::lock_guard lock(workerLock_);
        startWorker();
        watch->request(CDirWatchInfo::STATE_START_REQUESTED);
        sendRequestLocked(watch.get());
    } catch (const platform::SystemError& failure) {
        logger_->errorf(watchSource, L"Cannot watch %s: %S", folder.c_str(), failure.what());
        error = win32::fromErrno(failure.errorNumber());
    } catch (const std::system_error& failure) {
        // A system_error here comes from std::thread creation. When it carries no errno value, it
        // is reported as ERROR_MAX_THRDS_REACHED.
        error = failure.code().value() ? win32::fromErrno(failure.code().value()) : win32::ERROR_MAX_THRDS_REACHED;
    }
    if (error == 0)
        error = watch->waitForCompletion();
    if (error != 0) {
        // The worker may already have queued a watchStarted notice for this watch, so it is
        // disposed only after a barrier on its wrapper has passed.
        deleteFailedStart(std::move(watch));
        return error;
    }

    // Only a started watch is counted on the handler, so the handler's releaseWatcher is paired
    // with the stop that follows.
    handler->attachWatcher(this);
    std::lock_guard lock(tableLock_);
    // Reuses a slot that takeWatches left empty, so the table only grows when no slot is free.
    const auto slot = std::find(watches_.begin(), watches_.end(), nullptr);
    if (slot != watches_.end())
        *slot = std::move(watch);
    else
        watches_.push_back(std::move(watch));
    return 0;
}

std::vector<std::unique_ptr<CDirWatchInfo>> CDirectoryChangeWatcher::takeWatches(
    const std::function<bool(const CDirWatchInfo&)>& which)
{
    // Matching watches are moved out under the table lock and leave null slots behind. Callers
    // then stop them without holding the lock, as the table's rule requires.
    std::vector<std::unique_ptr<CDirWatchInfo>> taken;
    std::lock_guard lock(tableLock_);
    for (auto& slot : watches_) {
        if (slot && which(*slot))
            taken.push_back(std::move(slot));
    }
    return taken;
}

bool CDirectoryChangeWatcher::unwatchDirectory(const std::wstring& directory)
{
    const std::wstring folder = withoutTrailingSlash(directory);
    // The comparison is exact and case-sensitive once trailing slashes are stripped, so "/a/B"
    // does not unwatch "/a/b".
    auto taken = takeWatches([&](const CDirWatchInfo& watch) { return watch.directory() == folder; });
    for (auto& watch : taken)
        stopAndDelete(std::move(watch));
    return !taken.empty();
}

bool CDirectoryChangeWatcher::unwatchHandler(CDirectoryChangeHandler* handler)
{
    // Compares against the handler that was passed to watchDirectory, not its delayed wrapper.
    auto taken = takeWatches([&](const CDirWatchInfo& watch) { return watch.realHandler() == handler; });
    for (auto& watch : taken)
        stopAndDelete(std::move(watch));
    return !taken.empty();
}

bool CDirectoryChangeWatcher::unwatchAll()
{
    for (auto& watch : takeWatches([](const CDirWatchInfo&) { return true; }))
        stopAndDelete(std::move(watch));
    // Watches retired by failAllWatches are still pending as tasks on the notification thread.
    // Those tasks use this object, so they must finish before the worker stops and the table is
    // compacted.
    waitForRetiredWatches();
    std::lock_guard lock(workerLock_);
    {
        std::lock_guard table(tableLock_);
        // Drops the null slots left by takeWatches; no watch is left in the table at this point.
        std::erase(watches_, nullptr);
    }
    // Returns false when no worker was running, even if watches were removed above.
    if (!worker_.joinable())
        return false;
    stopWorker();
    return true;
}

bool CDirectoryChangeWatcher::isWatched(const std::wstring& directory) const
{
    const std::wstring folder = withoutTrailingSlash(directory);
    std::lock_guard lock(tableLock_);
    return std::any_of(watches_.begin(), watches_.end(),
                       [&](const auto& watch) { return watch && watch->directory() == folder; });
}

// A stop returns once the notification thread has delivered every record of the watch and its
// watch-stopped notice, so nothing refers to the watch when it is deleted.
void CDirectoryChangeWatcher::stopAndDelete(std::unique_ptr<CDirWatchInfo> watch)
{
    watch->request(CDirWatchInfo::STATE_STOP_REQUESTED);
    // If the worker is already gone, sendRequest completes the stop at once as STOPPED. The wait
    // below then returns without blocking.
    sendRequest(watch.get());
    watch->waitForCompletion();
    // Waits until the notification thread has delivered the watch-stopped notice. Every record of
    // the watch is queued before that notice.
    CDelayedNotificationThread::waitFor(*watch->handler().postWatchStopped(watch->directory()));
    // The handler's watcher bookkeeping is released only once no callback for this watch can still
    // arrive.
    watch->realHandler()->releaseWatcher();
    dispose(std::move(watch));
}

void CDirectoryChangeWatcher::deleteFailedStart(std::unique_ptr<CDirWatchInfo> watch)
{
    CDelayedNotificationThread::waitFor(*watch->handler().postBarrier());
    dispose(std::move(watch));
}

void CDirectoryChangeWatcher::dispose(std::unique_ptr<CDirWatchInfo> watch)
{
    CDirWatchInfo* raw = watch.release();
    // Ownership passes to the deleter lambda that disposeWhenIdle runs for the watch's wrapper.
    // The raw pointer must not be used after this call.
    CDelayedNotificationThread::disposeWhenIdle(&raw->handler(), [raw] { delete raw; });
}

void CDirectoryChangeWatcher::waitForRetiredWatches()
{
    // Retirement tasks run on the notification thread itself. A plain condition wait there would
    // block the thread that has to run them, so waitUntil is used instead.
    if (CDelayedNotificationThread::isNotificationThread()) {
        CDelayedNotificationThread::waitUntil([this] {
            std::lock_guard lock(retiredLock_);
            return retiredWatches_ == 0;
        });
        return;
    }
    std::unique_lock lock(retiredLock_);
    retiredGone_.wait(lock, [this] { return retiredWatches_ == 0; });
}

// ---- ignored paths --------------------------------------------------------------------------

void CDirectoryChangeWatcher::startIgnoring(const std::wstring& path)
{
    std::lock_guard lock(ignoreLock_);
    // Stores exact paths only; the paths below an ignored one are matched in isIgnored.
    ignoredPaths_.insert(path);
}

void CDirectoryChangeWatcher::stopIgnoring(const std::wstring& path)
{
    std::lock_guard lock(ignoreLock_);
    ignoredPaths_.erase(path);
}

void CDirectoryChangeWatcher::clearIgnoredUnder(const std::wstring& path)
{
    std::lock_guard lock(ignoreLock_);
    // Removes the path itself and every entry below it on a slash boundary. For "/a/b" it removes
    // "/a/b" and "/a/b/c" but keeps "/a/bc".
    std::erase_if(ignoredPaths_, [&](const std::wstring& entry) {
        return entry == path || (entry.size() > path.size() && entry.starts_with(path) && entry[path.size()] == L'/');
    });
}

bool CDirectoryChangeWatcher::isIgnored(const std::wstring& path) const
{
    std::lock_guard lock(ignoreLock_);
    if (ignoredPaths_.empty())
        return false;
    if (ignoredPaths_.contains(path))
        return true;
    // Checks each prefix that ends just before a slash. For "/a/b/c" it checks "/a" and "/a/b";
    // the whole path was checked above.
    for (std::size_t slash = path.find(L'/'); slash != std::wstring::npos; slash = path.find(L'/', slash + 1)) {
        if (ignoredPaths_.contains(path.substr(0, slash)))
            return true;
    }
    return false;
}

// ---- the worker thread ----------------------------------------------------------------------

void CDirectoryChangeWatcher::startWorker()
{
    // Starting is idempotent. Each new worker gets a fresh backend from the factory, with the
    // broken and quit flags reset.
    if (worker_.joinable())
        return;
    backend_ = backendFactory_();
    backendBroken_ = false;
    quitRequested_ = false;
    worker_ = std::thread(&CDirectoryChangeWatcher::workerThread, this);
}

void CDirectoryChangeWatcher::stopWorker()
{
    {
        std::lock_guard lock(requestLock_);
        // The flag is set under requestLock_ so the worker's condition predicate and takeRequests
        // see it. wake() also breaks a waitForChanges that is in progress.
        quitRequested_ = true;
    }
    requestPosted_.notify_all();
    backend_->wake();
    worker_.join();
    backend_.reset();
    // The worker has exited, so its listening list can be cleared without a lock. The caller holds
    // workerLock_.
    listening_.clear();
}

void CDirectoryChangeWatcher::sendRequest(CDirWatchInfo* watch)
{
    std::lock_guard lock(workerLock_);
    sendRequestLocked(watch);
}

void CDirectoryChangeWatcher::sendRequestLocked(CDirWatchInfo* watch)
{
    // With no worker, the request is completed at once so its waiter never blocks. A stop
    // completes as STOPPED with 0, and a start fails with ERROR_OPERATION_ABORTED.
    if (!worker_.joinable()) {
        // No worker any more (unwatchAll ran meanwhile): nothing is listening.
        const bool stop = watch->state() == CDirWatchInfo::STATE_STOP_REQUESTED;
        watch->complete(stop ? CDirWatchInfo::STATE_STOPPED : CDirWatchInfo::STATE_START_REQUESTED,
                        stop ? 0 : ERROR_OPERATION_ABORTED);
        return;
    }
    {
        std::lock_guard lock(requestLock_);
        requests_.push_back(watch);
    }
    requestPosted_.notify_all();
    // Both wake-ups are needed: the notification reaches a worker blocked in broken mode, and
    // wake() reaches one blocked in waitForChanges.
    backend_->wake();
}

bool CDirectoryChangeWatcher::takeRequests(std::deque<CDirWatchInfo*>& requests)
{
    std::lock_guard lock(requestLock_);
    // The swap takes the whole queue in one step. It needs an empty `requests`, which the worker
    // clears after each round.
    requests.swap(requests_);
    return quitRequested_;
}

void CDirectoryChangeWatcher::workerThread()
{
    onThreadInitialize();
    std::vector<platform::FsChange> changes;
    std::deque<CDirWatchInfo*> requests;
    for (;;) {
        // While the backend works, the worker blocks in waitForChanges until changes arrive or a
        // request wakes it. After the backend breaks, the worker waits on the request condition
        // instead.
        if (!backendBroken_) {
            changes.clear();
            const auto outcome = backend_->waitForChanges(changes, platform::FileSystemWatcher::forever);
            for (const auto& change : changes)
                dispatch(change);
            // Missed-change notices are sent after the whole batch, so a handler is told once
            // however many folders were watched again.
            tellMissedChanges();
            releaseLargeBatch(changes);
            // The changes that arrived before the failure are delivered first.
            if (outcome.error != 0)
                failAllWatches(outcome.error);
        } else {
            std::unique_lock lock(requestLock_);
            requestPosted_.wait(lock, [this] { return quitRequested_ || !requests_.empty(); });
        }
        const bool quit = takeRequests(requests);
        for (CDirWatchInfo* watch : requests) {
            // While quitting, pending starts are aborted without touching the backend. Stops are
            // still served so their waiters return.
            if (quit && watch->state() == CDirWatchInfo::STATE_START_REQUESTED)
                watch->complete(CDirWatchInfo::STATE_START_REQUESTED, ERROR_OPERATION_ABORTED);
            else
                serveRequest(watch);
        }
        requests.clear();
        if (quit)
            break;
    }
    onThreadExit();
}

void CDirectoryChangeWatcher::serveRequest(CDirWatchInfo* watch)
{
    if (watch->state() == CDirWatchInfo::STATE_STOP_REQUESTED) {
        // Only a watch that is listening has a root in the backend. A watch whose start failed, or
        // one dropped by failAllWatches, completes as stopped without it.
        const auto listening = std::find(listening_.begin(), listening_.end(), watch);
        if (listening != listening_.end()) {
            listening_.erase(listening);
            if (!backendBroken_)
                backend_->removeRoot(watch->directoryUtf8(), watch->watchSubtree());
        }
        watch->complete(CDirWatchInfo::STATE_STOPPED, 0);
        return;
    }

    std::vector<platform::FsChange> notices;
    // Once the backend is broken, a start fails with EIO translated to a Windows code and the
    // backend is not touched.
    const int error = backendBroken_ ? EIO : backend_->addRoot(watch->directoryUtf8(), watch->watchSubtree(), notices);
    // The notices from addRoot are logged with this watch as `adding`, because it is not in
    // listening_ yet.
    for (const auto& notice : notices)
        logNotice(notice, watch);
    const std::uint32_t code = win32::fromErrno(error);
    // watchStarted is queued before the request completes, so the notice is already on its way
    // when watchDirectory returns.
    watch->handler().watchStarted(code, watch->directory());
    if (code == 0)
        listening_.push_back(watch);
    // A failed start stays in STATE_START_REQUESTED and carries the error code to its waiter.
    watch->complete(code == 0 ? CDirWatchInfo::STATE_LISTENING : CDirWatchInfo::STATE_START_REQUESTED, code);
}

void CDirectoryChangeWatcher::dispatch(const platform::FsChange& change)
{
    switch (change.kind) {
    case platform::FsChangeKind::Added:
    case platform::FsChangeKind::Removed:
    case platform::FsChangeKind::Modified:
    case platform::FsChangeKind::Renamed:
        deliverChange(change);
        break;
    case platform::FsChangeKind::Overflow:
        reportOverflow();
        break;
    // A folder got its watch back: each waiting condition it ends is cleared first, then its
    // handlers are noted for a missed-changes notice.
    case platform::FsChangeKind::Watched:
        for (const std::wstring& folder : waitingForWatches_.watched(StringUtil::convertFromUTF8(change.path)))
            tellWatchedAgain(WatchConditions::Condition::NoWatchesLeft, folder);
        if (foldersAloneWaiting_.erase(change.path) > 0)
            tellWatchedAgain(WatchConditions::Condition::AloneUnwatched, StringUtil::convertFromUTF8(change.path));
        noteWatchedAgain(change.path);
        break;
    default:
        // WatchLimit, WatchFailed and InvalidName notices reach logNotice here without an adding
        // watch.
        logNotice(change);
        break;
    }
}

void CDirectoryChangeWatcher::deliverChange(const platform::FsChange& change)
{
    if (listening_.empty())
        return;
    const std::wstring path = StringUtil::convertFromUTF8(change.path);
    const bool isRename = change.kind == platform::FsChangeKind::Renamed;
    const std::wstring newPath = isRename ? StringUtil::convertFromUTF8(change.newPath) : std::wstring();
    // A rename is dropped when either its old or its new path is ignored.
    if (isIgnored(path) || (isRename && isIgnored(newPath)))
        return;

    std::vector<CDirectoryChangeHandler*> told;
    // Each real handler is told once, by the first covering watch in listening order. If one
    // handler watches "/a" with subtree and also "/a/b", a change to "/a/b/f" reaches it once,
    // named with the first of those watches' directories.
    for (CDirWatchInfo* watch : listening_) {
        if (!watch->covers(change.path)
            || std::find(told.begin(), told.end(), watch->realHandler()) != told.end())
            continue;
        told.push_back(watch->realHandler());
        CDelayedDirectoryChangeHandler& handler = watch->handler();
        // The directory is set before each call, so the record carries the watched directory of
        // the watch that matched.
        handler.setChangedDirectoryName(watch->directory());
        switch (change.kind) {
        case platform::FsChangeKind::Added:
            handler.fileAdded(path);
            break;
        case platform::FsChangeKind::Removed:
            handler.fileRemoved(path);
            break;
        case platform::FsChangeKind::Modified:
            handler.fileModified(path);
            break;
        // dispatch routes only the four change kinds here, so the default case is a rename.
        default:
            handler.fileRenamed(path, newPath);
            break;
        }
    }
}

void CDirectoryChangeWatcher::reportOverflow()
{
    logger_->error(L"Too many changes at once: the kernel's change queue overflowed and changes in the "
                   L"watched folders may have been missed. Watching goes on.",
                   workerSource);
    std::vector<CDirectoryChangeHandler*> told;
    for (CDirWatchInfo* watch : listening_) {
        if (std::find(told.begin(), told.end(), watch->realHandler()) != told.end())
            continue;
        told.push_back(watch->realHandler());
        // After an overflow, each handler is told once with ERROR_NOTIFY_ENUM_DIR, naming the
        // directory of its first listening watch.
        watch->handler().readFailed(win32::ERROR_NOTIFY_ENUM_DIR, watch->directory());
    }
}

// A folder whose tracking ended meanwhile is not recorded again: it is not recorded at all.
void CDirectoryChangeWatcher::tellWatchedAgain(WatchConditions::Condition condition, const std::wstring& folder)
{
    // The condition counts as cleared only if the folder is still the root of a listening watch;
    // otherwise it is reported as untracked.
    if (isListeningRoot(folder))
        conditions_->cleared(condition, folder);
    else
        conditions_->untracked(condition, folder);
}

void CDirectoryChangeWatcher::noteWatchedAgain(const std::string& folder)
{
    for (CDirWatchInfo* watch : listening_) {
        // A watch is affected when its directory is the folder or covers it. Only the first such
        // watch per real handler is kept.
        if (watch->directoryUtf8() != folder && !watch->covers(folder))
            continue;
        const bool told = std::any_of(missedChanges_.begin(), missedChanges_.end(), [&](const CDirWatchInfo* other) {
            return other->realHandler() == watch->realHandler();
        });
        if (!told)
            missedChanges_.push_back(watch);
    }
}

// A folder watched again may have changed while it had no watch: its handlers catch up as after
// an overflow, once however many folders of the batch were watched again.
void CDirectoryChangeWatcher::tellMissedChanges()
{
    for (CDirWatchInfo* watch : missedChanges_)
        watch->handler().readFailed(win32::ERROR_NOTIFY_ENUM_DIR, watch->directory());
    missedChanges_.clear();
}

// The change source broke down: every watch is told through readFailed and removed, as a failed
// read removes its watch. Each removed watch is deleted on the notification thread after its
// last record, so no record outlives its wrapper.
void CDirectoryChangeWatcher::failAllWatches(int error)
{
    logger_->errorf(workerSource, L"Reading changes failed: %S", platform::errnoText(error).c_str());
    // Setting the flag makes the loop switch to waiting on requests and makes later starts fail
    // without the backend.
    backendBroken_ = true;
    const std::uint32_t code = win32::fromErrno(error);
    for (CDirWatchInfo* watch : listening_) {
        std::unique_ptr<CDirWatchInfo> owned;
        {
            std::lock_guard lock(tableLock_);
            // The slot is found under the table lock. `owned` stays null when a caller's
            // takeWatches already took the watch; that caller's stop then finds it no longer
            // listening and deletes it.
            for (auto& slot : watches_) {
                if (slot.get() == watch)
                    owned = std::move(slot);
            }
        }
        // Every listening watch gets readFailed, including one that a caller is stopping.
        watch->handler().readFailed(code, watch->directory());
        if (!owned)
            continue; // being stopped by a caller, who deletes it
        {
            std::lock_guard lock(retiredLock_);
            // The count is raised before the task is posted, so a concurrent unwatchAll cannot
            // miss it.
            ++retiredWatches_;
        }
        CDelayedDirectoryChangeHandler& wrapper = watch->handler();
        // The task is posted on the same wrapper after the readFailed record, so the watch is
        // deleted only after that record has been delivered.
        wrapper.postTask([this, retired = owned.release()] {
            retired->realHandler()->releaseWatcher();
            dispose(std::unique_ptr<CDirWatchInfo>(retired));
            std::lock_guard lock(retiredLock_);
            --retiredWatches_;
            retiredGone_.notify_all();
        });
    }
    // Every listening watch has been dropped, so later stop requests find nothing to remove from
    // the backend.
    listening_.clear();
}

void CDirectoryChangeWatcher::logInvalidName(const std::string& path)
{
    // The folder is the part before the last slash, so "/a/b/x" gives "/a". A path with no slash
    // keeps the whole path, because substr is given npos.
    const std::string folder = path.substr(0, path.rfind('/'));
    std::size_t leftOut = 0;
    // Lines are rate-limited per folder. leftOut counts the lines suppressed since the last
    // allowed one and is reported before the new line.
    if (!invalidNameLines_.allow(folder, FolderLineLimit::Clock::now(), leftOut))
        return;
    if (leftOut > 0)
        logger_->errorf(workerSource, L"Dropped the changes of %d more paths in %s that are not valid UTF-8.",
                        static_cast<int>(leftOut), StringUtil::convertFromUTF8(folder).c_str());
    logger_->errorf(workerSource, L"Dropping the changes of a path that is not valid UTF-8: %s",
                    StringUtil::convertFromUTF8(path).c_str());
}

bool CDirectoryChangeWatcher::isListeningRoot(const std::wstring& folder) const
{
    return std::any_of(listening_.begin(), listening_.end(),
                       [&folder](const CDirWatchInfo* watch) { return watch->directory() == folder; });
}

// The folders watched with their subfolders that miss something while `path` has no watch (those
// listening, and `adding` whose start found it); `alone` tells whether a folder watched alone is
// `path` itself, which misses only its own watch.
std::vector<std::wstring> CDirectoryChangeWatcher::watchedTreesHolding(const std::string& path,
                                                                        const CDirWatchInfo* adding, bool& alone) const
{
    // Only subtree watches collect folders, those whose directory equals or covers `path`. A
    // non-subtree watch only sets `alone` when its directory is `path`. With a subtree watch on
    // "/a" and a lone watch on "/a/b", "/a/b" gives ["/a"] with alone true.
    std::vector<std::wstring> folders;
    alone = false;
    const auto add = [&](const CDirWatchInfo* watch) {
        if (!watch->watchSubtree()) {
            alone = alone || watch->directoryUtf8() == path;
            return;
        }
        if ((watch->directoryUtf8() == path || watch->covers(path))
            && std::find(folders.begin(), folders.end(), watch->directory()) == folders.end())
            folders.push_back(watch->directory());
    };
    for (const CDirWatchInfo* watch : listening_)
        add(watch);
    if (adding)
        add(adding);
    return folders;
}

// Told once per watched tree while any part of it waits, naming the first part. A folder watched
// alone (a tracked folder's parent) that waits stops no recording: it is told apart.
void CDirectoryChangeWatcher::tellWatchLimit(const std::string& path, const CDirWatchInfo* adding)
{
    bool alone = false;
    std::vector<std::wstring> folders = watchedTreesHolding(path, adding, alone);
    const std::wstring waiting = StringUtil::convertFromUTF8(path);
    if (folders.empty() && alone) {
        // The set insert makes AloneUnwatched raised only once per waiting folder, until its
        // Watched notice erases it.
        if (foldersAloneWaiting_.insert(path).second)
            conditions_->raised(WatchConditions::Condition::AloneUnwatched, waiting, waiting);
        return;
    }
    // When no watched tree holds the path, the waiting folder itself is reported as the tree.
    if (folders.empty())
        folders.push_back(waiting);
    // Raises NoWatchesLeft for each folder that waiting() returns, naming the waiting path as the
    // part that waits.
    for (const std::wstring& folder : waitingForWatches_.waiting(waiting, folders))
        conditions_->raised(WatchConditions::Condition::NoWatchesLeft, folder, waiting);
}

void CDirectoryChangeWatcher::logNotice(const platform::FsChange& notice, const CDirWatchInfo* adding)
{
    const std::wstring path = StringUtil::convertFromUTF8(notice.path);
    switch (notice.kind) {
    case platform::FsChangeKind::WatchLimit:
        tellWatchLimit(notice.path, adding);
        break;
    case platform::FsChangeKind::WatchFailed:
        // The errno of the failure is passed on as its text.
        conditions_->raised(WatchConditions::Condition::WatchFailed, path,
                            StringUtil::convertFromUTF8(platform::errnoText(notice.error)));
        break;
    case platform::FsChangeKind::InvalidName:
        logInvalidName(notice.path);
        break;
    default:
        break;
    }
}
