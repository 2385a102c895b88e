#pragma once

#include "watchpost/CDirectoryChangeHandler.h"
#include "watchpost/CDirectoryChangeWatcher.h"
#include "watchpost/DriveWatcher.h"
#include "watchpost/GlobalPreDispatcher.h"
#include "watchpost/IEventDispatcher.h"
#include "watchpost/WatchConditions.h"
#include "zbcommon/ThreadPoolTimer.h"
#include "zbcommon/TrackingJob.h"

#include "platform/base/TimerQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class FSEvent;
class Logger;

// Watches one drive (mount point) for the tracking jobs that lie on it. Each job's folder is
// watched with all its subfolders, and the folder's parent without them, so that the job
// folder's own deletion or renaming is seen. Every change becomes an FSEvent that goes, with
// the dispatcher of the job whose folder holds it (the most recently watched job first), to the
// drive's pre-dispatcher. The working copies' administrative folders (".svn") are not watched,
// and changes of paths inside one are dropped; one that appears or goes below a job folder (a
// checkout of the user's made or ended there) has the job brought up to date.
//
// The callbacks run on the notification thread; the job calls come from the server thread and,
// for the delayed removal of an unwatched job, from a timer thread.
//
// A job on a network or FUSE file system (whose changes made on the other side inotify does not
// see) is told to the watch conditions and brought up to date periodically, on a timer thread.
class FSEventWatcher : public CDirectoryChangeHandler, public DriveWatcher {
public:
    using DispatcherFactory = std::function<std::unique_ptr<IEventDispatcher>(const TrackingJob&)>;
    using DispatcherUpdate = std::function<void(IEventDispatcher&, const TrackingJob&)>;

    struct Options {
        // Makes a job's dispatcher, and gives it the job again after a pause or resume.
        DispatcherFactory makeDispatcher;
        DispatcherUpdate updateDispatcher;
        std::chrono::milliseconds unwatchDelay{1500};
        // When the removal of an unwatched job runs, counted from the end of the unwatch delay.
        std::chrono::milliseconds removalDelay{1};
        // How long watching a job waits for earlier removals before it goes on regardless.
        std::chrono::milliseconds pendingUnwatchLimit{10000};
        std::chrono::milliseconds preDispatchHold = GlobalPreDispatcher::DEFAULT_HOLD;
        Logger* logger = nullptr; // the process's logger when null
        // Where folders that cannot be watched are told; null: the log.
        std::shared_ptr<WatchConditions> conditions;
        // The file-system watcher (null: inotify), and the name of a job folder's file system
        // when inotify misses changes made there (null: platform::unseenFileSystemOf).
        CDirectoryChangeWatcher::BackendFactory makeBackend;
        std::function<std::string(const std::string& folder)> unseenFileSystemOf;
        // How often a job on such a file system is brought up to date.
        std::chrono::milliseconds unseenChangesPeriod{60000};
    };

    FSEventWatcher(const std::wstring& root, Options options);
    ~FSEventWatcher() override;

    // Watches the folders of the jobs in the list (none yet at construction).
    void startWatching();

    // False (with an ERROR line) for a job whose path is empty or relative (it names no drive),
    // or holds an empty, "." or ".." part (it would take over another job's watches).
    bool watchJob(const TrackingJob& job) override;
    // Ignores the job's folder at once, waits for the events on their way, and removes the job
    // a moment later on a timer thread.
    void unwatchJob(const TrackingJob& job) override;
    // Removes the job's entry that an unwatch marked (the oldest), or else its only entry. An
    // entry made when the job was watched again meanwhile stays.
    void removeJob(const TrackingJob& job);
    void pauseJob(std::int32_t jobId) override;
    void resumeJob(std::int32_t jobId) override;
    void startIgnoring(const std::wstring& path) override;
    void stopIgnoring(const std::wstring& path) override;

    // Hands the event to the pre-dispatcher with the dispatcher of the job that holds it.
    void getAndLockDispatcher(const FSEvent& event);

    void fileAdded(const std::wstring& path) override;
    void fileRemoved(const std::wstring& path) override;
    void fileRenamed(const std::wstring& oldPath, const std::wstring& newPath) override;
    void fileModified(const std::wstring& path) override;
    void readFailed(std::uint32_t errorCode, const std::wstring& directory) override;
    void watchStarted(std::uint32_t errorCode, const std::wstring& directory) override;
    void watchStopped(const std::wstring& directory) override;
    bool acceptNotification(std::uint32_t action, const std::wstring& path, const std::wstring& newPath) override;

    const std::wstring& getRoot() const { return root_; }
    // Number of JobUnwatcherThread objects alive in the process.
    static int pendingUnwatchers();

private:
    struct JobEntry {
        TrackingJob job;
        std::unique_ptr<IEventDispatcher> dispatcher;
        bool removalPending = false; // an unwatch has asked for its removal
        bool unseenChanges = false;  // on a file system whose changes inotify may not see
    };

    void syncWatches();
    void catchUpEveryJob();
    void catchUp(const JobEntry& entry);
    void catchUpWhereCheckoutCameOrWent(const std::wstring& watchedPath);
    // A new entry on a file system that inotify cannot fully see is marked, told and refreshed.
    void checkFileSystemOf(JobEntry& entry);
    void scheduleRefresh();
    void refreshUnseenJobs();
    static Options withDefaults(Options options, Logger* logger);
    // A job folder that is a symbolic link is watched at its target: the kernel reports paths
    // under the target, the job and its callers speak of paths under the link.
    std::wstring asTracked(const std::wstring& watchedPath);
    std::wstring asWatched(const std::wstring& trackedPath);
    std::unique_lock<std::mutex> lockWatches();

    Logger* logger_;
    Options options_;
    std::unique_ptr<CDirectoryChangeWatcher> directoryWatcher_;
    std::wstring root_;
    std::list<JobEntry> jobs_; // newest first
    std::recursive_mutex listLock_;
    GlobalPreDispatcher preDispatcher_;

    // The folders watched now: path -> with subfolders. Changed only under the watch lock.
    std::mutex watchLock_;
    std::map<std::wstring, bool> watchedFolders_;

    // Brings jobs with unseen changes up to date; its first timer is added with the first such job.
    platform::TimerQueue refreshQueue_;
    std::once_flag refreshStarted_;

    // Target -> job folder, for job folders that are symbolic links.
    std::mutex linkLock_;
    std::map<std::wstring, std::wstring> linkedFolders_;
};

// Removes an unwatched job from its drive watcher on a timer thread, 1 ms after it starts.
class JobUnwatcherThread : public ThreadPoolTimer {
public:
    JobUnwatcherThread(const TrackingJob& job, FSEventWatcher* watcher);
    ~JobUnwatcherThread() override;

protected:
    void fire() override;

private:
    TrackingJob job_;
    FSEventWatcher* watcher_;
};
