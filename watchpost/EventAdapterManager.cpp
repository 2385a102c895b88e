/*
 * Keeps a table of tracking jobs keyed by id, each tied to the drive watcher its factory gives for
 * the job's drive, and turns their watching on and off through those watchers. setJobs and
 * watchJob fill the table and refuse paths that are not normal. startAdapter and stopAdapter
 * switch every listed job, while watchJob, unWatchJob, pause and resume act on one job. Ignore
 * requests go to the watcher of the job that holds the path, and drive watchers outlive the jobs
 * that used them.
 */
#include "watchpost/EventAdapterManager.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"

EventAdapterManager::EventAdapterManager(std::unique_ptr<FSEventWatcherFactory> watcherFactory_, Logger* logger_)
    : watcherFactory(std::move(watcherFactory_))
    , logger(logger_)
{
}

// Another spelling of a folder ("/home/ann/docs/../..") would be watched as a second folder
// sharing the real one's watches, and would take them over.
bool EventAdapterManager::isWatchablePath(const TrackingJob& job, const wchar_t* source) const
{
    if (job.getPath().isNormalPath())
        return true;
    logger->errorf(source, L"Job %d is not watched: its path \"%s\" is not an absolute path without \".\" or \"..\"",
                   job.getId(), job.getPath().toString().c_str());
    return false;
}

void EventAdapterManager::setJobs(const std::vector<TrackingJob>& jobList)
{
    // Stopping first has the watchers unwatch the old jobs while the table still lists them;
    // clearing first would leave them watched with no entry left to stop them by. The adapter ends
    // up STOPPED.
    stopAdapter();
    jobs.clear();
    for (const auto& job : jobList) {
        if (!isWatchablePath(job, L"EventAdapterManager::setJobs"))
            continue;
        DriveWatcher* watcher = getWatcherForJob(job);
        jobs.try_emplace(job.getId(), JobEntry{job, watcher});
    }
}

bool EventAdapterManager::setJobsAndStart(const std::vector<TrackingJob>& jobList)
{
    setJobs(jobList);
    return startAdapter();
}

bool EventAdapterManager::startAdapter()
{
    // When already STARTED, nothing is watched again and true is returned. On a failure the jobs
    // before `it` in ascending id order are unwatched, the failing one is not, and state stays
    // STOPPED: with jobs 1, 2 and 3 and job 2 failing, job 1 is unwatched and job 3 is never
    // tried.
    if (state == State::STOPPED) {
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            if (startEventWatcher(it->second))
                continue;
            for (auto started = jobs.begin(); started != it; ++started)
                stopEventWatcher(started->second);
            logState(L"EventAdapterManager::startAdapter");
            return false;
        }
    }
    state = State::STARTED;
    logState(L"EventAdapterManager::startAdapter");
    return true;
}

void EventAdapterManager::stopAdapter()
{
    if (state == State::STARTED)
        for (auto& [id, entry] : jobs)
            stopEventWatcher(entry);
    state = State::STOPPED;
    logState(L"EventAdapterManager::stopAdapter");
}

bool EventAdapterManager::startEventWatcher(JobEntry& entry)
{
    const std::wstring path = entry.job.getPath().toString();
    if (entry.watcher->watchJob(entry.job)) {
        logger->infof(L"EventAdapterManager::startEventWatcher", L"Started fs event watcher for file/dir '%s'",
                      path.c_str());
        return true;
    }
    logger->errorf(L"EventAdapterManager::startEventWatcher",
                   L"Failed to start fs event watcher for file/dir '%s'. Will stop all intialized trackings...",
                   path.c_str());
    return false;
}

void EventAdapterManager::stopEventWatcher(JobEntry& entry)
{
    if (!entry.watcher)
        return;
    entry.watcher->unwatchJob(entry.job);
    logger->infof(L"EventAdapterManager::stopEventWatcher", L"Spotting fs event watcher for file/dir '%s'",
                  entry.job.getPath().toString().c_str());
}

DriveWatcher* EventAdapterManager::getWatcherForJob(const TrackingJob& job)
{
    const std::wstring drive = watcherFactory->getDrive(job);
    // operator[] makes an empty slot on a drive's first use, and a watcher is created only while
    // the slot is empty, so all jobs on one drive share one watcher.
    auto& watcher = watchers[drive];
    if (!watcher)
        watcher = watcherFactory->createWatcher(FSEventWatcherFactory::getRoot(drive));
    return watcher.get();
}

bool EventAdapterManager::watchJob(const TrackingJob& job)
{
    if (jobs.count(job.getId()) != 0 || !isWatchablePath(job, L"EventAdapterManager::watchJob"))
        return false;
    DriveWatcher* watcher = getWatcherForJob(job);
    JobEntry& entry = jobs.emplace(job.getId(), JobEntry{job, watcher}).first->second;
    if (state == State::STOPPED)
        return true;
    // A failed start leaves the entry in the table, so a second watchJob for the id is refused and
    // the next startAdapter tries it again.
    return startEventWatcher(entry);
}

void EventAdapterManager::unWatchJob(const TrackingJob& job)
{
    const auto it = jobs.find(job.getId());
    if (it == jobs.end())
        return;
    // Stopped before erased, because stopEventWatcher needs the entry's job and watcher.
    stopEventWatcher(it->second);
    jobs.erase(it);
}

bool EventAdapterManager::pauseJobWatch(std::int32_t jobId)
{
    const auto it = jobs.find(jobId);
    if (it == jobs.end())
        return false;
    it->second.job.setPaused();
    // The watcher is told even while the adapter is STOPPED.
    it->second.watcher->pauseJob(jobId);
    return true;
}

bool EventAdapterManager::resumeJobWatch(std::int32_t jobId)
{
    const auto it = jobs.find(jobId);
    if (it == jobs.end())
        return false;
    it->second.job.setActive();
    it->second.watcher->resumeJob(jobId);
    return true;
}

EventAdapterManager::JobEntry* EventAdapterManager::findEntryHolding(const std::wstring& path)
{
    const FileLocation location(path);
    for (auto& [id, entry] : jobs)
        if (entry.job.contains(location))
            return &entry;
    return nullptr;
}

// Ignoring a job's folder, or a folder above one, would silence the whole job: only paths inside
// a job are ignored, and only in their one normal spelling.
bool EventAdapterManager::mayIgnore(const std::wstring& path)
{
    const FileLocation location(path);
    bool allowed = location.isNormalPath();
    // Each job may clear `allowed`: with a job at /data/docs, both /data and /data/docs are
    // refused and /data/docs/tmp passes. A normal path outside every job passes here, but no entry
    // holds it, so startIgnoring does nothing with it.
    for (auto& [id, entry] : jobs)
        allowed = allowed && !(location == entry.job.getPath() || location.isParentOf(entry.job.getPath()));
    if (!allowed)
        logger->errorf(L"EventAdapterManager::startIgnoring",
                       L"Not ignoring \"%s\": it is not an absolute path without \".\" or \"..\" inside a tracked folder",
                       path.c_str());
    return allowed;
}

void EventAdapterManager::startIgnoring(const std::wstring& path)
{
    if (!mayIgnore(path))
        return;
    if (JobEntry* entry = findEntryHolding(path))
        entry->watcher->startIgnoring(path);
}

void EventAdapterManager::stopIgnoring(const std::wstring& path)
{
    // There is no mayIgnore check here, so any path that a job holds is passed on.
    if (JobEntry* entry = findEntryHolding(path))
        entry->watcher->stopIgnoring(path);
}

void EventAdapterManager::logState(const wchar_t* source)
{
    logger->infof(source, state == State::STARTED ? L"Event Adpater now in state STARTED!"
                                                  : L"Event Adpater now in state STOPPED!");
}
