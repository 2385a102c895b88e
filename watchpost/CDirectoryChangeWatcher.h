#pragma once

#include "platform/fswatch/FileSystemWatcher.h"
#include "watchpost/CDirWatchInfo.h"
#include "watchpost/FoldersWaitingForWatches.h"
#include "watchpost/WatchConditions.h"
#include "watchpost/FolderLineLimit.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CDirectoryChangeHandler;
class Logger;

// Watches directories and calls a handler for each change, on the notification thread. One
// worker thread per watcher waits on the file-system watcher (inotify and an eventfd for the
// start and stop requests) and posts every change to the watches that cover it, skipping paths
// that are being ignored. A change covered by several watches of one handler reaches it once.
// Folders that cannot be watched are told to the watch conditions; when one is watched again
// after a lack of watches, each handler whose watches cover it gets readFailed with the
// overflow code (1022), "what changed here meanwhile is unknown", once per batch.
class CDirectoryChangeWatcher {
public:
    using BackendFactory = std::function<std::unique_ptr<platform::FileSystemWatcher>()>;

    // `filterFlags` 0 stands for 8 (match the patterns against the file name).
    CDirectoryChangeWatcher(bool appHasGUI, std::uint32_t filterFlags);
    // The same with another file-system watcher, logger and conditions (null: told in the log).
    CDirectoryChangeWatcher(bool appHasGUI, std::uint32_t filterFlags, BackendFactory backendFactory, Logger* logger,
                            std::shared_ptr<WatchConditions> conditions = nullptr);
    virtual ~CDirectoryChangeWatcher();
    CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
    CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

    // Returns 0 or a Windows error code: 87 for an empty directory, a zero filter or no
    // handler; 161 when the directory is no folder; else the reason the watch did not start.
    std::uint32_t watchDirectory(const std::wstring& directory, std::uint32_t notifyFilter,
                                 CDirectoryChangeHandler* handler, bool watchSubtree,
                                 const std::wstring& includeFilter = {}, const std::wstring& excludeFilter = {});
    bool unwatchDirectory(const std::wstring& directory);
    bool unwatchAll();
    bool unwatchHandler(CDirectoryChangeHandler* handler);
    bool isWatched(const std::wstring& directory) const;

    void startIgnoring(const std::wstring& path);
    void stopIgnoring(const std::wstring& path);
    void clearIgnoredUnder(const std::wstring& path);
    // Whether `path` is an ignored path or lies below one (case matters).
    bool isIgnored(const std::wstring& path) const;

protected:
    virtual void onThreadInitialize() {}
    virtual void onThreadExit() {}

private:
    void startWorker();
    void stopWorker();
    void workerThread();
    void sendRequest(CDirWatchInfo* watch);
    void sendRequestLocked(CDirWatchInfo* watch);
    bool takeRequests(std::deque<CDirWatchInfo*>& requests);
    void serveRequest(CDirWatchInfo* watch);
    void dispatch(const platform::FsChange& change);
    void deliverChange(const platform::FsChange& change);
    void reportOverflow();
    void noteWatchedAgain(const std::string& folder);
    void tellMissedChanges();
    void failAllWatches(int error);
    void logNotice(const platform::FsChange& notice, const CDirWatchInfo* adding = nullptr);
    // Whether `folder` is the directory of a watch that listens now.
    bool isListeningRoot(const std::wstring& folder) const;
    std::vector<std::wstring> watchedTreesHolding(const std::string& path, const CDirWatchInfo* adding,
                                                  bool& alone) const;
    void tellWatchLimit(const std::string& path, const CDirWatchInfo* adding);
    void tellWatchedAgain(WatchConditions::Condition condition, const std::wstring& folder);
    void logInvalidName(const std::string& path);
    void stopAndDelete(std::unique_ptr<CDirWatchInfo> watch);
    void deleteFailedStart(std::unique_ptr<CDirWatchInfo> watch);
    static void dispose(std::unique_ptr<CDirWatchInfo> watch);
    void waitForRetiredWatches();
    std::vector<std::unique_ptr<CDirWatchInfo>> takeWatches(const std::function<bool(const CDirWatchInfo&)>& which);

    const bool appHasGUI_;
    const std::uint32_t filterFlags_;
    BackendFactory backendFactory_;
    Logger* logger_;
    std::shared_ptr<WatchConditions> conditions_;
    // The lines about names that are not valid UTF-8, per folder; the worker thread's only.
    FolderLineLimit invalidNameLines_;

    // The table: slots emptied by an unwatch are reused. The lock is never held while waiting.
    mutable std::mutex tableLock_;
    std::vector<std::unique_ptr<CDirWatchInfo>> watches_;

    mutable std::mutex ignoreLock_;
    std::set<std::wstring> ignoredPaths_;

    // Worker thread and its requests. The worker lock serialises starting and ending the worker.
    std::mutex workerLock_;
    std::unique_ptr<platform::FileSystemWatcher> backend_;
    std::thread worker_;
    std::mutex requestLock_;
    std::condition_variable requestPosted_;
    std::deque<CDirWatchInfo*> requests_;
    bool quitRequested_ = false;

    // Watches the worker removed after a failed read, until the notification thread deleted them.
    std::mutex retiredLock_;
    std::condition_variable retiredGone_;
    int retiredWatches_ = 0;

    // Worker thread only.
    std::vector<CDirWatchInfo*> listening_;
    std::vector<CDirWatchInfo*> missedChanges_; // one watch per handler to tell at the batch's end
    bool backendBroken_ = false;
    FoldersWaitingForWatches waitingForWatches_;
    std::set<std::string> foldersAloneWaiting_; // folders watched alone that wait for their watch
};
