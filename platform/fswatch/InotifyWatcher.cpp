/*
 * Watches folders with inotify, one watch per folder, kept in a WatchTree that maps each watch
 * descriptor to its parent and name. addRoot and removeRoot count roots per path; watchTree walks
 * folders with a stack of Walk items and scans the recursive ones, and refresh prunes or extends
 * the watched set after roots change. waitForChanges polls the inotify descriptor together with an
 * eventfd used by wake; drain reads the records, and translate and handle turn them into FsChange
 * values, pairing IN_MOVED_FROM with IN_MOVED_TO by cookie through pending_. Folders refused for
 * lack of watches (ENOSPC) wait in unwatched_ and are retried with a growing delay that shortens
 * the poll timeout.
 */
#include "platform/fswatch/InotifyWatcher.h"

#include "platform/base/SystemError.h"
#include "platform/base/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Every completed change of content (IN_CLOSE_WRITE) or attributes (IN_ATTRIB), without the
// IN_MODIFY of each single write; creations, deletions and both halves of moves; the folder's
// own end. Symbolic links to folders are not followed.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// Size of the single read buffer; drain keeps reading until the queue is empty, so a larger batch
// simply takes several reads.
constexpr std::size_t readBufferSize = 64 * 1024;

bool vanished(int error)
{
    // These errors mean the path is no longer there as a folder; callers drop them without a
    // WatchFailed.
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

std::string normalised(std::string path)
{
    // "/a/b//" becomes "/a/b" while "/" stays as it is, so both spellings of a root share one key
    // in roots_.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        // The self-assignment check keeps the descriptor from being closed and then kept.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::unique_ptr<FileSystemWatcher> makeFileSystemWatcher(std::set<std::string, std::less<>> unwatchedNames)
{
    InotifyWatcher::Options options;
    options.unwatchedNames = std::move(unwatchedNames);
    return std::make_unique<InotifyWatcher>(std::move(options));
}

InotifyWatcher::InotifyWatcher(Options options)
    : options_(std::move(options)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wakeup_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      retryDelay_(options_.retryDelay),
      buffer_(readBufferSize)
{
    if (!options_.addWatch)
        options_.addWatch = [](int inotify, const char* path, std::uint32_t mask) {
            return ::inotify_add_watch(inotify, path, mask);
        };
    // The checks come after all members are built, so a throw still closes whichever descriptor
    // was opened.
    if (inotify_.get() < 0)
        throw SystemError("Cannot create an inotify instance (fs.inotify.max_user_instances?)", "", errno);
    if (wakeup_.get() < 0)
        throw SystemError("Cannot create an eventfd", "", errno);
}

// ---- roots ----------------------------------------------------------------------------------

bool InotifyWatcher::recursiveRootAt(const std::string& path) const
{
    const auto it = roots_.find(path);
    return it != roots_.end() && it->second.recursive > 0;
}

bool InotifyWatcher::plainRootAt(const std::string& path) const
{
    const auto it = roots_.find(path);
    return it != roots_.end() && it->second.plain > 0;
}

bool InotifyWatcher::coveredRecursively(const std::string& path) const
{
    // Walks up from `path` through each ancestor until parentPath yields an empty string.
    for (std::string prefix = path; !prefix.empty(); prefix = parentPath(prefix)) {
        if (recursiveRootAt(prefix))
            return true;
    }
    return false;
}

int InotifyWatcher::addRoot(const std::string& directory, bool recursive, std::vector<FsChange>& notices)
{
    const std::string path = normalised(directory);
    if (path.empty() || path.front() != '/')
        return EINVAL;
    // Counted before the walk, so recursiveRootAt already sees the new root while watchTree runs;
    // equal calls nest through these counts.
    RootCount& count = roots_[path];
    (recursive ? count.recursive : count.plain)++;
    // report is false: what a new root already holds is not told as added.
    const int error = watchTree(path, false, false, notices);
    if (error == ENOSPC)
        return 0; // the root waits for a watch like any folder below it
    // Any other error undoes the count just made, so a failed addRoot leaves no root behind.
    if (error != 0)
        removeRoot(path, recursive);
    return error;
}

void InotifyWatcher::removeRoot(const std::string& directory, bool recursive)
{
    const std::string path = normalised(directory);
    const auto it = roots_.find(path);
    if (it == roots_.end())
        return;
    // A kind that was never added, or an extra removeRoot, changes nothing; the entry goes only
    // when both counts reach zero.
    int& count = recursive ? it->second.recursive : it->second.plain;
    if (count == 0)
        return;
    if (--count == 0 && it->second.recursive + it->second.plain == 0)
        roots_.erase(it);
    // refresh recomputes the flags without this root; what it reports has no caller to go to and
    // is dropped.
    const int wd = tree_.findPath(path);
    if (wd != WatchTree::none) {
        std::vector<FsChange> ignored;
        refresh(wd, ignored);
    }
}

// ---- watching folders -----------------------------------------------------------------------

int InotifyWatcher::watchTree(const std::string& path, bool report, bool walkKnown, std::vector<FsChange>& out)
{
    // A path whose parent is watched is placed under it by its base name; otherwise it becomes a
    // top folder named by its full path.
    const std::string parent = parentPath(path);
    const int parentWd = parent.empty() ? WatchTree::none : tree_.findPath(parent);
    std::vector<Walk> walk{{path, parentWd, parentWd == WatchTree::none ? path : std::string(baseName(path))}};
        // `first` marks `path` itself: its error is returned, while errors met below it go to
        // `out`.
        int topError = 0;
    for (bool first = true; !walk.empty(); first = false) {
        Walk item = std::move(walk.back());
        walk.pop_back();
        const int wd = addWatch(item.path);
        if (wd < 0) {
            const int error = errno;
            // keepUnwatched is false for a folder already waiting, so WatchLimit is told once per
            // folder.
            if (error == ENOSPC && keepUnwatched(item.path))
                out.push_back({FsChangeKind::WatchLimit, item.path, {}, error});
            if (first)
                topError = error;
            else
                reportWatchError(item.path, error, out);
            continue;
        }
        // Any walk that manages to watch a waiting folder tells Watched, whatever caused the walk.
        if (!unwatched_.empty() && unwatched_.erase(item.path) > 0)
            out.push_back({FsChangeKind::Watched, item.path, {}});
        // inotify_add_watch returns the existing descriptor for a folder already watched, so
        // `known` tells a repeat from a new folder.
        const WatchTree::Folder* known = tree_.find(wd);
        const bool wasRecursive = known && known->recursive;
        // After an overflow a folder found unwatched appeared unseen: nobody was told of it.
        const bool unseen = walkKnown && !known && !first;
        if (unseen && !item.reported)
            out.push_back({FsChangeKind::Added, item.path, {}});
        WatchTree::Folder& folder = tree_.place(wd, item.parent, std::move(item.name));
        const WatchTree::Folder* parentFolder = tree_.find(folder.parent);
        // Recursive when the parent is recursive or a recursive root sits right here.
        folder.recursive = (parentFolder && parentFolder->recursive) || recursiveRootAt(item.path);
        // Top folders lying below this path now hang under it; they are stored by full path, so
        // baseName gives their name under the new parent.
        for (int top : tree_.topsBelow(item.path)) {
            if (top != wd)
                tree_.place(top, wd, std::string(baseName(tree_.find(top)->name)));
        }
        // A folder already recursive was scanned before, so a repeated addRoot does not scan it
        // again unless walkKnown asks for it.
        if (folder.recursive && (!wasRecursive || walkKnown))
            scanFolder(wd, item.path, report || unseen, walk, out);
    }
    return topError;
}

void InotifyWatcher::scanFolder(int wd, const std::string& path, bool report, std::vector<Walk>& walk,
                                std::vector<FsChange>& out)
{
    // A folder gone before it could be read is skipped silently; any other failure is reported.
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        const int error = errno;
        if (!vanished(error))
            out.push_back({FsChangeKind::WatchFailed, path, {}, error});
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string entryPath = joinPath(path, name);
        if (!isValidUtf8(name)) {
            reportInvalidName(entryPath, out);
            continue;
        }
        // The names are kept so that the IN_CREATE records queued during the scan are not told a
        // second time.
        if (report) {
            out.push_back({FsChangeKind::Added, entryPath, {}});
            scanned_[wd].emplace(name);
        }
        // Some filesystems leave d_type unknown; lstat, like IN_DONT_FOLLOW, does not follow a
        // symbolic link to a folder.
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isDirectory = ::lstat(entryPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (isDirectory && !leftUnwatched(name))
            walk.push_back({std::move(entryPath), wd, std::string(name), report});
    }
    ::closedir(dir);
}

bool InotifyWatcher::leftUnwatched(std::string_view name) const
{
    return options_.unwatchedNames.contains(name);
}

void InotifyWatcher::watchNewFolder(int parent, const std::string& path, std::vector<FsChange>& out)
{
    if (leftUnwatched(baseName(path)))
        return;
    const WatchTree::Folder* parentFolder = tree_.find(parent);
    // A new folder is watched only below a recursive folder or where a root was asked for at that
    // very path.
    const bool recursive = (parentFolder && parentFolder->recursive) || recursiveRootAt(path);
    if (!recursive && !plainRootAt(path))
        return;
    // report is true: entries may have been created before the watch was in place, so the scan
    // tells them.
    if (const int error = watchTree(path, true, false, out); error != 0)
        reportWatchError(path, error, out);
}

// Brings the flags of `wd` and its subtree in line with the roots: folders no root needs any
// more lose their watches, folders that became recursive get their subfolders watched.
void InotifyWatcher::refresh(int wd, std::vector<FsChange>& out)
{
    // The forward loop reads each parent's flag as just set and the backward loop removes children
    // before parents; both rely on subtree listing parents first.
    const std::vector<int> folders = tree_.subtree(wd);
    std::vector<std::string> paths;
    std::vector<std::string> newlyRecursive;
    paths.reserve(folders.size());
    for (int each : folders) {
        WatchTree::Folder& folder = *tree_.find(each);
        const WatchTree::Folder* parent = tree_.find(folder.parent);
        std::string path = tree_.pathOf(each);
        // A top folder has no parent to inherit from, so any recursive root at or above it counts.
        const bool recursive = parent ? parent->recursive || recursiveRootAt(path) : coveredRecursively(path);
        if (recursive && !folder.recursive)
            newlyRecursive.push_back(path);
        folder.recursive = recursive;
        paths.push_back(std::move(path));
    }
    for (std::size_t i = folders.size(); i-- > 0;) {
        const WatchTree::Folder& folder = *tree_.find(folders[i]);
        if (!folder.recursive && !plainRootAt(paths[i])) {
            removeWatch(folders[i]);
            tree_.erase(folders[i]);
        }
    }
    for (const std::string& path : newlyRecursive) {
        const int folder = tree_.findPath(path);
        if (WatchTree::Folder* found = tree_.find(folder)) {
            // With the flag cleared, watchTree takes the folder as newly recursive, scans it and
            // reports its contents.
            found->recursive = false; // let watchTree walk it
            if (const int error = watchTree(path, true, false, out); error != 0)
                reportWatchError(path, error, out);
        }
    }
}

void InotifyWatcher::dropTree(int wd)
{
    const std::vector<int> folders = tree_.subtree(wd);
    // Children go first; their scanned_ entries go with them.
    for (std::size_t i = folders.size(); i-- > 0;) {
        removeWatch(folders[i]);
        tree_.erase(folders[i]);
        scanned_.erase(folders[i]);
    }
}

// A lack of watches was told by watchTree, once per folder that waits for a watch; error 0 is a
// watch that succeeded.
void InotifyWatcher::reportWatchError(const std::string& path, int error, std::vector<FsChange>& out)
{
    // ENOSPC was told as WatchLimit and a vanished folder needs no notice, so neither becomes
    // WatchFailed.
    if (error == 0 || vanished(error) || error == ENOSPC)
        return;
    out.push_back({FsChangeKind::WatchFailed, path, {}, error});
}

int InotifyWatcher::addWatch(const std::string& path)
{
    return options_.addWatch(inotify_.get(), path.c_str(), watchMask);
}

// A watch given back may be the one a waiting folder needs.
void InotifyWatcher::removeWatch(int wd)
{
    ::inotify_rm_watch(inotify_.get(), wd);
    // A zero delay makes the next wait retry the waiting folders at once.
    if (!unwatched_.empty())
        scheduleRetry(std::chrono::milliseconds::zero());
}

// ---- folders waiting for a watch ------------------------------------------------------------

// False when the folder was waiting already.
bool InotifyWatcher::keepUnwatched(const std::string& path)
{
    if (!unwatched_.insert(path).second)
        return false;
    scheduleRetry(retryDelay_);
    return true;
}

bool InotifyWatcher::stillWanted(const std::string& path) const
{
    // A folder is still wanted when a root sits on it, or when its parent is watched and
    // recursive.
    if (recursiveRootAt(path) || plainRootAt(path))
        return true;
    const WatchTree::Folder* parent = tree_.find(tree_.findPath(parentPath(path)));
    return parent && parent->recursive;
}

void InotifyWatcher::scheduleRetry(std::chrono::milliseconds delay)
{
    const auto due = std::chrono::steady_clock::now() + delay;
    // The earlier of two due times wins.
    if (!retryAt_ || due < *retryAt_)
        retryAt_ = due;
}

std::chrono::milliseconds InotifyWatcher::untilRetry(std::chrono::milliseconds timeout) const
{
    if (!retryAt_)
        return timeout;
    // Rounding up keeps poll from waking just before the retry is due. Example: a timeout of 5000
    // with a retry due in 1200.3 ms waits 1201; forever (negative) waits only until the retry.
    const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(*retryAt_ - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds::zero());
    return timeout < std::chrono::milliseconds::zero() ? left : std::min(timeout, left);
}

// Parents come before their children in the ordered set, so a child the walk of its parent
// watched is not tried twice. Each folder watched again (here or by any walk) or no longer
// wanted is told, since what changed in it meanwhile was not seen; the first folder that still
// finds no watch ends the round.
void InotifyWatcher::retryUnwatched(std::vector<FsChange>& out)
{
    // Cleared first; the round schedules again at its end if folders are still waiting.
    retryAt_.reset();
    bool watchedAny = false;
    // A copy, because watchTree and the erase below both change unwatched_ during the loop.
    const std::vector<std::string> waiting(unwatched_.begin(), unwatched_.end());
    for (const std::string& path : waiting) {
        if (!unwatched_.contains(path))
            continue;
        if (stillWanted(path)) {
            const int error = watchTree(path, false, false, out);
            // No watch is free yet, so the rest would fail too; they stay waiting.
            if (error == ENOSPC)
                break;
            reportWatchError(path, error, out);
            watchedAny = watchedAny || error == 0;
        }
        if (unwatched_.erase(path) > 0) // vanished, failed otherwise, or no longer wanted
            out.push_back({FsChangeKind::Watched, path, {}});
    }
    // With the defaults the delay goes 2000, 4000, 8000 and so on up to 60000, and back to 2000 as
    // soon as any folder is watched.
    retryDelay_ = watchedAny || unwatched_.empty() ? options_.retryDelay
                                                   : std::min(retryDelay_ * 2, options_.longestRetryDelay);
    if (!unwatched_.empty())
        scheduleRetry(retryDelay_);
}

void InotifyWatcher::reportInvalidName(const std::string& path, std::vector<FsChange>& out)
{
    // A path already told is skipped; past invalidNamesKept the oldest is forgotten first.
    if (!invalidNamesTold_.insert(path).second)
        return;
    out.push_back({FsChangeKind::InvalidName, path, {}});
    invalidNamesOrder_.push_back(path);
    while (invalidNamesOrder_.size() > options_.invalidNamesKept) {
        invalidNamesTold_.erase(invalidNamesOrder_.front());
        invalidNamesOrder_.pop_front();
    }
}

// ---- reading --------------------------------------------------------------------------------

void InotifyWatcher::wake()
{
    // eventfd takes an 8-byte counter value; each write adds one to it.
    const std::uint64_t one = 1;
    // A full counter still wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write(wakeup_.get(), &one, sizeof one);
}

FileSystemWatcher::WaitOutcome InotifyWatcher::waitForChanges(std::vector<FsChange>& changes,
                                                              std::chrono::milliseconds timeout)
{
    WaitOutcome outcome;
    // fds[0] is inotify, fds[1] the wake-up eventfd.
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wakeup_.get(), POLLIN, 0}};
    // The deadline is used only when timeout is not negative; forever never ends the wait by time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto wait = untilRetry(timeout);
        const int ready = ::poll(fds, 2, wait < std::chrono::milliseconds::zero() ? -1 : static_cast<int>(wait.count()));
        // EINTR is taken like a timeout: the loop works out the wait again and polls once more.
        if (ready < 0 && errno != EINTR) {
            outcome.error = errno;
            return outcome;
        }
        if (ready > 0)
            break;
        // A retry that falls due while nothing is readable still runs, and its notices end the
        // wait.
        if (retryAt_ && std::chrono::steady_clock::now() >= *retryAt_)
            retryUnwatched(changes);
        if (!changes.empty() || (timeout >= std::chrono::milliseconds::zero() && std::chrono::steady_clock::now() >= deadline))
            return outcome;
        // The remaining time is shortened so that repeated rounds still end at the deadline.
        if (timeout >= std::chrono::milliseconds::zero())
            timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    }
    if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        // Reading resets the eventfd counter, so the next wait blocks again.
        [[maybe_unused]] const auto got = ::read(wakeup_.get(), &count, sizeof count);
        outcome.woken = true;
    }
    // POLLERR and POLLHUP also lead to drain, where the failing read sets the error.
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
        drain(changes, outcome.error);
    // A due retry runs after the records are read, so its notices follow the changes.
    if (outcome.error == 0 && retryAt_ && std::chrono::steady_clock::now() >= *retryAt_)
        retryUnwatched(changes);
    return outcome;
}

// Reads until the queue is empty. A move whose second half has not arrived yet gets a short
// grace; after that it counts as a move out.
bool InotifyWatcher::drain(std::vector<FsChange>& changes, int& error)
{
    for (;;) {
        // The descriptor is non-blocking: an empty queue ends with EAGAIN.
        const ssize_t got = ::read(inotify_.get(), buffer_.data(), buffer_.size());
        if (got > 0) {
            translate(buffer_.data(), static_cast<std::size_t>(got), changes);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN) {
            error = errno;
            return false;
        }
        // A move whose first half was the last record waits up to moveGrace for its IN_MOVED_TO
        // before it counts as a removal.
        if (pending_) {
            pollfd fd{inotify_.get(), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(options_.moveGrace.count())) > 0)
                continue;
        }
        endBatch(changes);
        return true;
    }
}

void InotifyWatcher::endBatch(std::vector<FsChange>& changes)
{
    flushPendingMove(changes);
    // Everything queued while new folders were scanned has been read now.
    scanned_.clear();
}

void InotifyWatcher::translate(const char* records, std::size_t length, std::vector<FsChange>& changes)
{
    std::size_t offset = 0;
    // Each record is a header followed by `len` bytes of padded name; a partial header at the end
    // is not read.
    while (offset + sizeof(inotify_event) <= length) {
        inotify_event event;
        std::memcpy(&event, records + offset, sizeof event);
        const char* name = records + offset + sizeof(inotify_event);
        // The name is clamped to the bytes present, and strnlen drops its trailing NUL padding.
        const std::size_t nameLength = std::min<std::size_t>(event.len, length - offset - sizeof event);
        handle(event.wd, event.mask, event.cookie, std::string_view(name, strnlen(name, nameLength)), changes);
        offset += sizeof(inotify_event) + event.len;
    }
}

bool InotifyWatcher::consumeScanned(int wd, const std::string& name, bool isCreation)
{
    const auto folder = scanned_.find(wd);
    if (folder == scanned_.end())
        return false;
    // Any record for a scanned name uses up that name, but only a creation is swallowed, since the
    // scan already told it; a write is still reported.
    return folder->second.erase(name) > 0 && isCreation;
}

void InotifyWatcher::handle(int wd, std::uint32_t mask, std::uint32_t cookie, std::string_view rawName,
                            std::vector<FsChange>& changes)
{
    // An overflow record belongs to no watch, so it is handled before any lookup.
    if (mask & IN_Q_OVERFLOW) {
        handleOverflow(changes);
        return;
    }
    // Only the matching IN_MOVED_TO may follow a held move; any other record turns the move into a
    // removal first.
    if (pending_ && !((mask & IN_MOVED_TO) && cookie == pending_->cookie))
        flushPendingMove(changes);
    if (!tree_.find(wd))
        return; // a watch already dropped
    // The kernel has dropped this watch (the folder was deleted or the watch removed), so its
    // subtree goes too.
    if (mask & IN_IGNORED) {
        dropTree(wd);
        return;
    }
    if (rawName.empty()) {
        // A top folder moved away: nothing above it tells where to, so its paths are lost.
        if ((mask & IN_MOVE_SELF) && tree_.find(wd)->parent == WatchTree::none)
            dropTree(wd);
        return;
    }
    const std::string name(rawName);
    const std::string path = joinPath(tree_.pathOf(wd), name);
    if (!isValidUtf8(name)) {
        reportInvalidName(path, changes);
        return;
    }
    const bool isDirectory = mask & IN_ISDIR;
    // Both halves are here: `from` is taken out of pending_ before completeMove, which may run
    // walks of its own.
    if ((mask & IN_MOVED_TO) && pending_) {
        const PendingMove from = std::move(*pending_);
        pending_.reset();
        consumeScanned(wd, name, false);
        completeMove(from, wd, name, path, isDirectory, changes);
        return;
    }
    if (consumeScanned(wd, name, (mask & (IN_CREATE | IN_MOVED_TO)) != 0))
        return;
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        changes.push_back({FsChangeKind::Added, path, {}});
        if (isDirectory)
            watchNewFolder(wd, path, changes);
    } else if (mask & IN_DELETE) {
        changes.push_back({FsChangeKind::Removed, path, {}});
        if (const int child = tree_.findChild(wd, name); child != WatchTree::none)
            dropTree(child);
    } else if (mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
        changes.push_back({FsChangeKind::Modified, path, {}});
    } else if (mask & IN_MOVED_FROM) {
        // Held until the next record tells whether the move stays within the watched folders.
        pending_ = PendingMove{cookie, wd, name, path, isDirectory};
    }
}

void InotifyWatcher::completeMove(const PendingMove& from, int toWd, const std::string& toName,
                                  const std::string& toPath, bool isDirectory, std::vector<FsChange>& changes)
{
    // Same folder is a rename; between folders it is a removal and an addition.
    if (from.wd == toWd) {
        changes.push_back({FsChangeKind::Renamed, from.path, toPath});
    } else {
        changes.push_back({FsChangeKind::Removed, from.path, {}});
        changes.push_back({FsChangeKind::Added, toPath, {}});
    }
    if (!isDirectory)
        return;
    const int moved = tree_.findChild(from.wd, from.name);
    // The folder was not watched at its old place, so it is treated as a new one.
    if (moved == WatchTree::none) {
        watchNewFolder(toWd, toPath, changes);
        return;
    }
    if (leftUnwatched(toName)) {
        dropTree(moved);
        return;
    }
    // Its watches are kept and moved under the new parent; refresh fixes the recursive flags and
    // prunes or extends the subtree for its new place.
    tree_.place(moved, toWd, toName);
    refresh(moved, changes);
}

void InotifyWatcher::flushPendingMove(std::vector<FsChange>& changes)
{
    if (!pending_)
        return;
    const PendingMove from = std::move(*pending_);
    pending_.reset();
    changes.push_back({FsChangeKind::Removed, from.path, {}});
    // The folder moved out of sight, so its watches no longer have a known path.
    if (from.isDirectory) {
        if (const int child = tree_.findChild(from.wd, from.name); child != WatchTree::none)
            dropTree(child);
    }
}

// The kernel dropped events: folders may have appeared or moved unseen. Walking the roots again
// watches what is missing and puts moved folders at their new place. Folders found unwatched
// are reported with everything in them, since their creation may be among the lost events;
// what changed in folders watched all along is for the one told of the overflow to catch up.
void InotifyWatcher::handleOverflow(std::vector<FsChange>& changes)
{
    // The held move is flushed first so it cannot pair with records read after the overflow.
    flushPendingMove(changes);
    changes.push_back({FsChangeKind::Overflow, {}, {}});
    for (const auto& [path, count] : roots_) {
        // walkKnown only for recursive roots: a plain root has no subfolders to find again.
        if (const int error = watchTree(path, false, count.recursive > 0, changes); error != 0)
            reportWatchError(path, error, changes);
    }
}

} // namespace platform
