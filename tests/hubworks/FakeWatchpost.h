#pragma once

#include "hubworks/WatchpostControl.h"
#include "zbcommon/TrackingJob.h"

#include <mutex>
#include <string>
#include <vector>

namespace chxtest {

// Stands in for Watchpost: notes what the core server tells it, in order.
class FakeWatchpost : public hubworks::WatchpostControl {
public:
    void start() override { note("start"); }
    void watchJob(const TrackingJob& job) override { note("watch " + std::to_string(job.getId())); }
    void unwatchJob(const TrackingJob& job) override { note("unwatch " + std::to_string(job.getId())); }
    void pauseJob(std::int32_t id) override { note("pause " + std::to_string(id)); }
    void resumeJob(std::int32_t id) override { note("resume " + std::to_string(id)); }

    std::vector<std::string> takeCalls()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

private:
    void note(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
};

} // namespace chxtest
