#pragma once

#include "watchpost/DriveWatcher.h"

#include <memory>
#include <string>

class Logger;
class TrackingJob;

// Finds the drive of a job and makes the watcher of a drive. A drive is the mount point that
// holds the job's folder; its key is the mount point's path, which is also the folder the
// drive's watcher is rooted at.
class FSEventWatcherFactory {
public:
    explicit FSEventWatcherFactory(Logger* logger);
    virtual ~FSEventWatcherFactory() = default;
    FSEventWatcherFactory(const FSEventWatcherFactory&) = delete;
    FSEventWatcherFactory& operator=(const FSEventWatcherFactory&) = delete;

    // The drive key of the job; writes the DEBUG line that names it.
    std::wstring getDrive(const TrackingJob& job);
    // The folder a drive's watcher watches.
    static std::wstring getRoot(const std::wstring& driveKey) { return driveKey; }

    virtual std::unique_ptr<DriveWatcher> createWatcher(const std::wstring& root) = 0;

protected:
    // The mount point that holds `path`, from the process's mount table.
    virtual std::wstring mountPointOf(const std::wstring& path);

private:
    Logger* logger_;
};

// The factory of the running program: real FSEventWatcher objects.
std::unique_ptr<FSEventWatcherFactory> makeFSEventWatcherFactory(Logger* logger);
