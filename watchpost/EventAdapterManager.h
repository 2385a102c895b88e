#pragma once

#include "watchpost/DriveWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "zbcommon/TrackingJob.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Logger;

// The one object through which Watchpost's start-up and its bus server drive the watching: the
// jobs to watch, one drive watcher per drive (made on first need, kept to the end), and the
// watching of all jobs switched on and off as a whole (STARTED, STOPPED) or per job.
//
// It has no lock: one thread at a time uses it (start-up, then the server thread, then exit).
class EventAdapterManager {
public:
    // The process's manager, with real drive watchers; created on first use, never destroyed.
    static EventAdapterManager* getInstance();

    EventAdapterManager(std::unique_ptr<FSEventWatcherFactory> watcherFactory, Logger* logger);
    EventAdapterManager(const EventAdapterManager&) = delete;
    EventAdapterManager& operator=(const EventAdapterManager&) = delete;

    // Stops the adapter and replaces the job table (drive watchers stay); a second job with an
    // id already listed is dropped.
    void setJobs(const std::vector<TrackingJob>& jobs);
    bool setJobsAndStart(const std::vector<TrackingJob>& jobs);

    // Watches every job of the table. When one cannot be watched, those started before it are
    // stopped again and the adapter stays STOPPED (false).
    bool startAdapter();
    // Stops watching every job (1500 ms each, while their events drain); the table stays.
    void stopAdapter();
    bool isAdapterStarted() const { return state == State::STARTED; }

    // False when the id is already in the table, or when the job's path is not an absolute path
    // without empty, "." or ".." parts (an ERROR line; `setJobs` skips such a job). While STOPPED the job waits for startAdapter.
    bool watchJob(const TrackingJob& job);
    void unWatchJob(const TrackingJob& job);
    // False for an unknown id. The table's copy keeps the pause, so a job paused before the
    // adapter is stopped is still paused when it is started again.
    bool pauseJobWatch(std::int32_t jobId);
    bool resumeJobWatch(std::int32_t jobId);

    // Forwarded to the watcher of the first job (by ascending id) that holds the path. A path
    // that is a job's folder or lies above one, or is not normal, is refused with an ERROR line.
    void startIgnoring(const std::wstring& path);
    void stopIgnoring(const std::wstring& path);

private:
    enum class State { STOPPED, STARTED };

    struct JobEntry {
        TrackingJob job;
        DriveWatcher* watcher = nullptr;
    };

    DriveWatcher* getWatcherForJob(const TrackingJob& job);
    bool startEventWatcher(JobEntry& entry);
    void stopEventWatcher(JobEntry& entry);
    JobEntry* findEntryHolding(const std::wstring& path);
    bool isWatchablePath(const TrackingJob& job, const wchar_t* source) const;
    bool mayIgnore(const std::wstring& path);
    void logState(const wchar_t* source);

    std::unique_ptr<FSEventWatcherFactory> watcherFactory;
    std::map<std::wstring, std::unique_ptr<DriveWatcher>> watchers;
    std::map<std::int32_t, JobEntry> jobs;
    Logger* logger;
    State state = State::STOPPED;
};
