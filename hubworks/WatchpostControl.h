#pragma once

#include <cstdint>

class TrackingJob;

namespace hubworks {

// What the server tells Watchpost. Every call returns without waiting for Watchpost, so that
// no call cycle can form between the two servers.
class WatchpostControl {
public:
    virtual ~WatchpostControl() = default;

    // Starts Watchpost (activating it on the bus) and its watching.
    virtual void start() = 0;
    virtual void watchJob(const TrackingJob& job) = 0;
    virtual void unwatchJob(const TrackingJob& job) = 0;
    virtual void pauseJob(std::int32_t jobId) = 0;
    virtual void resumeJob(std::int32_t jobId) = 0;
};

} // namespace hubworks
