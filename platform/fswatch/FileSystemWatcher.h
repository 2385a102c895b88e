#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What happened to one path, or a notice about the watch itself.
enum class FsChangeKind {
    Added,       // created, or moved in from an unwatched place
    Removed,     // deleted, or moved out to an unwatched place
    Modified,    // content written and closed, or attributes changed
    Renamed,     // moved within one folder: path -> newPath
    Overflow,    // the kernel dropped changes; watching goes on
    WatchLimit,  // `path` (and what lies below it) could not be watched: no inotify watches left;
                 // it is tried again later and after a watch is freed
    Watched,     // `path`, told as WatchLimit, is watched now (or no longer wanted): what changed
                 // there meanwhile was not seen
    WatchFailed, // `path` could not be watched; `error` holds errno
    InvalidName, // `path` is not valid UTF-8; told once per path, its changes are dropped
};

struct FsChange {
    FsChangeKind kind;
    std::string path;    // UTF-8, absolute
    std::string newPath; // Renamed only
    int error = 0;       // WatchFailed only
};

// Watches folders for changes. One thread drives it (addRoot, removeRoot, waitForChanges);
// wake() may be called from any thread to interrupt a wait.
class FileSystemWatcher {
public:
    struct WaitOutcome {
        bool woken = false; // wake() was called
        int error = 0;      // errno of a failed read; the watcher is then unusable
    };

    virtual ~FileSystemWatcher() = default;

    // Starts watching `directory`: its entries and, when `recursive`, every folder below it,
    // including folders created later. Roots may nest and repeat; each addRoot is undone by one
    // removeRoot with the same arguments. Returns 0 or the errno that kept `directory` itself
    // from being watched; a lack of watches is no such error, the root waits for one (WatchLimit).
    // Problems met below it are appended to `notices`.
    virtual int addRoot(const std::string& directory, bool recursive, std::vector<FsChange>& notices) = 0;
    virtual void removeRoot(const std::string& directory, bool recursive) = 0;

    static constexpr std::chrono::milliseconds forever{-1};

    // Blocks until changes arrive, wake() is called or `timeout` passes; appends the changes in
    // their order.
    virtual WaitOutcome waitForChanges(std::vector<FsChange>& changes, std::chrono::milliseconds timeout) = 0;
    virtual void wake() = 0;

    // Number of folders watched.
    virtual std::size_t watchCount() const = 0;
};

// The inotify watcher; throws SystemError when no inotify instance can be had. Folders with one
// of `unwatchedNames` are never watched, nor anything below them.
std::unique_ptr<FileSystemWatcher> makeFileSystemWatcher(std::set<std::string, std::less<>> unwatchedNames = {});

} // namespace platform
