#pragma once

#include "watchpost/DriveWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace chxtest {

// Records what the manager asks of its drive watchers, all watchers into one journal so the
// order across drives shows: "root: watch 3 paused", "root: unwatch 3", "root: ignore /a/x".
struct DriveWatcherJournal {
    std::vector<std::string> calls;
    std::vector<std::wstring> roots; // every watcher made, in order
    std::set<std::int32_t> failingJobs; // watchJob answers false for these ids
};

class FakeDriveWatcher : public DriveWatcher {
public:
    FakeDriveWatcher(std::wstring root, DriveWatcherJournal& journal)
        : root_(StringUtil::convertToUTF8(root))
        , journal_(journal)
    {
    }

    bool watchJob(const TrackingJob& job) override
    {
        record("watch " + std::to_string(job.getId()) + (job.isPaused() ? " paused" : ""));
        return journal_.failingJobs.count(job.getId()) == 0;
    }
    void unwatchJob(const TrackingJob& job) override { record("unwatch " + std::to_string(job.getId())); }
    void pauseJob(std::int32_t jobId) override { record("pause " + std::to_string(jobId)); }
    void resumeJob(std::int32_t jobId) override { record("resume " + std::to_string(jobId)); }
    void startIgnoring(const std::wstring& path) override { record("ignore " + StringUtil::convertToUTF8(path)); }
    void stopIgnoring(const std::wstring& path) override { record("unignore " + StringUtil::convertToUTF8(path)); }

private:
    void record(const std::string& call) { journal_.calls.push_back(root_ + ": " + call); }

    std::string root_;
    DriveWatcherJournal& journal_;
};

// Drives are the first path component ("/c/a" lies on "/c"), so tests choose them freely.
class FakeDriveWatcherFactory : public FSEventWatcherFactory {
public:
    FakeDriveWatcherFactory(DriveWatcherJournal& journal, Logger* logger)
        : FSEventWatcherFactory(logger)
        , journal_(journal)
    {
    }

    std::unique_ptr<DriveWatcher> createWatcher(const std::wstring& root) override
    {
        journal_.roots.push_back(root);
        return std::make_unique<FakeDriveWatcher>(root, journal_);
    }

protected:
    std::wstring mountPointOf(const std::wstring& path) override
    {
        const auto second = path.find(L'/', 1);
        return second == std::wstring::npos ? path : path.substr(0, second);
    }

private:
    DriveWatcherJournal& journal_;
};

} // namespace chxtest
