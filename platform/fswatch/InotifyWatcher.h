#pragma once

#include "platform/fswatch/FileSystemWatcher.h"
#include "platform/fswatch/WatchTree.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace platform {

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// FileSystemWatcher on inotify: one watch per folder, new folders watched as they appear.
class InotifyWatcher final : public FileSystemWatcher {
public:
    // inotify_add_watch, or a stand-in that fails as the kernel would (tests).
    using AddWatch = std::function<int(int inotify, const char* path, std::uint32_t mask)>;

    struct Options {
        // How long a move whose first half ends a read waits for its second half.
        std::chrono::milliseconds moveGrace{10};
        // Folders left unwatched for lack of watches are tried again after this delay, doubled
        // after each try that watches none of them, up to the longest delay.
        std::chrono::milliseconds retryDelay{2000};
        std::chrono::milliseconds longestRetryDelay{60000};
        AddWatch addWatch;
        // How many paths with names that are not valid UTF-8 are remembered as told; the oldest
        // is forgotten beyond that (and told again should it change again), so that a folder
        // churning such names cannot make the memory grow without end.
        std::size_t invalidNamesKept = 1000;
        // Folders with one of these names, and everything below them, are never watched (their
        // own entry in the folder above is still reported).
        std::set<std::string, std::less<>> unwatchedNames;
    };

    InotifyWatcher() : InotifyWatcher(Options{}) {}
    explicit InotifyWatcher(Options options);

    int addRoot(const std::string& directory, bool recursive, std::vector<FsChange>& notices) override;
    void removeRoot(const std::string& directory, bool recursive) override;
    WaitOutcome waitForChanges(std::vector<FsChange>& changes, std::chrono::milliseconds timeout) override;
    void wake() override;
    std::size_t watchCount() const override { return tree_.size(); }

    // Translates raw inotify records into changes. The read loop feeds it what the kernel
    // delivers; tests feed it records of their own (an overflow, for instance).
    void translate(const char* records, std::size_t length, std::vector<FsChange>& changes);
    // Closes a batch: a move still waiting for its second half becomes a removal.
    void endBatch(std::vector<FsChange>& changes);

private:
    struct RootCount {
        int recursive = 0;
        int plain = 0;
    };
    struct Walk {
        std::string path;
        int parent;
        std::string name;
        bool reported = false; // its parent's scan already reported it as added
    };
    struct PendingMove {
        std::uint32_t cookie;
        int wd;
        std::string name;
        std::string path;
        bool isDirectory;
    };

    void handle(int wd, std::uint32_t mask, std::uint32_t cookie, std::string_view name,
                std::vector<FsChange>& changes);
    void handleOverflow(std::vector<FsChange>& changes);
    void completeMove(const PendingMove& from, int toWd, const std::string& toName,
                      const std::string& toPath, bool isDirectory, std::vector<FsChange>& changes);
    void flushPendingMove(std::vector<FsChange>& changes);
    bool consumeScanned(int wd, const std::string& name, bool isCreation);

    // `report`: what the walk finds is reported as added. `walkKnown` (the walk after an
    // overflow): folders watched already are walked again, and folders found unwatched are
    // reported with what they hold.
    int watchTree(const std::string& path, bool report, bool walkKnown, std::vector<FsChange>& out);
    void watchNewFolder(int parent, const std::string& path, std::vector<FsChange>& out);
    bool leftUnwatched(std::string_view name) const;
    void scanFolder(int wd, const std::string& path, bool report, std::vector<Walk>& walk,
                    std::vector<FsChange>& out);
    void refresh(int wd, std::vector<FsChange>& out);
    void dropTree(int wd);
    void reportWatchError(const std::string& path, int error, std::vector<FsChange>& out);
    void reportInvalidName(const std::string& path, std::vector<FsChange>& out);
    int addWatch(const std::string& path);
    void removeWatch(int wd);

    // Folders whose watch failed for lack of watches wait in `unwatched_` (each the top of what
    // is unwatched below it) and are tried again when the retry is due.
    bool keepUnwatched(const std::string& path);
    bool stillWanted(const std::string& path) const;
    void retryUnwatched(std::vector<FsChange>& out);
    void scheduleRetry(std::chrono::milliseconds delay);
    std::chrono::milliseconds untilRetry(std::chrono::milliseconds timeout) const;

    bool recursiveRootAt(const std::string& path) const;
    bool plainRootAt(const std::string& path) const;
    bool coveredRecursively(const std::string& path) const;
    bool drain(std::vector<FsChange>& changes, int& error);

    Options options_;
    UniqueFd inotify_;
    UniqueFd wakeup_;
    WatchTree tree_;
    std::map<std::string, RootCount> roots_;
    std::optional<PendingMove> pending_;
    // Names a new folder's scan already reported as added, until the events queued meanwhile are read.
    std::unordered_map<int, std::unordered_set<std::string>> scanned_;
    std::unordered_set<std::string> invalidNamesTold_;
    std::set<std::string> unwatched_;
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    std::chrono::milliseconds retryDelay_;
    std::deque<std::string> invalidNamesOrder_; // oldest first
    std::vector<char> buffer_;
};

} // namespace platform
