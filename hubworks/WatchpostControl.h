#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TrackingJob;

namespace hubworks {

// A folder whose changes Watchpost cannot see for now, and what the user was told of it.
struct WatchStop {
    std::wstring folder; // empty for every tracked folder
    std::wstring problem;
};

// What the server tells Watchpost. Every call returns without waiting for Watchpost, so that
// no call cycle can form between the two servers.
class WatchpostControl {
public:
    // Where the control asks for jobs to be brought up to date, from a thread of its own:
    // `job` with a job's folder once its watch stands again (changes made while it was being
    // set up were seen by no watch), `allJobs` once Watchpost is back after it ended.
    // `notStarted` says why Watchpost, which ended, is not started again for now: nothing is
    // recorded until it runs again (`allJobs` follows then). `watchStops` gets the folders
    // Watchpost cannot see for now, whenever they were asked for (none once Watchpost ended).
    struct CatchUp {
        std::function<void(const std::string& jobFolder)> job;
        std::function<void()> allJobs;
        std::function<void(const std::wstring& problem)> notStarted;
        std::function<void(std::vector<WatchStop> stops)> watchStops;
    };

    virtual ~WatchpostControl() = default;

    // Replaces the catch-up requests; returns once no earlier request runs any more, so an
    // empty CatchUp detaches its owner safely.
    virtual void setCatchUp(CatchUp catchUp) = 0;
    // Starts Watchpost (activating it on the bus) and its watching.
    virtual void start() = 0;
    virtual void watchJob(const TrackingJob& job) = 0;
    virtual void unwatchJob(const TrackingJob& job) = 0;
    virtual void pauseJob(std::int32_t jobId) = 0;
    virtual void resumeJob(std::int32_t jobId) = 0;
    // Asks a running Watchpost for the folders it cannot see, soon and without starting it; the
    // answer goes to CatchUp::watchStops.
    virtual void refreshWatchStops() {}
};

} // namespace hubworks
