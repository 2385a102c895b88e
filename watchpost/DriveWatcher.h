#pragma once

#include <cstdint>
#include <string>

class TrackingJob;

// What the event adapter manager needs of the watcher of one drive (mount point): the jobs that
// lie on it, their pauses, and the paths being ignored. FSEventWatcher is the real one.
class DriveWatcher {
public:
    virtual ~DriveWatcher() = default;

    // Whether the job's events now reach its dispatcher.
    virtual bool watchJob(const TrackingJob& job) = 0;
    // Blocks while the events already on their way drain; the job is removed afterwards.
    virtual void unwatchJob(const TrackingJob& job) = 0;
    virtual void pauseJob(std::int32_t jobId) = 0;
    virtual void resumeJob(std::int32_t jobId) = 0;
    virtual void startIgnoring(const std::wstring& path) = 0;
    virtual void stopIgnoring(const std::wstring& path) = 0;
};
