#pragma once

#include "hubworks/WatchpostControl.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hubworks {

// Tells Watchpost what to do through its interface on the session bus, from a thread and a
// connection of its own: the server's own calls never wait for Watchpost, and Watchpost may
// call the server while it is being told something. When Watchpost cannot be reached the
// request is logged and dropped; Watchpost reads the jobs from the configuration file when
// it starts.
class BusWatchpost : public WatchpostControl {
public:
    BusWatchpost();
    ~BusWatchpost() override;

    void start() override;
    void watchJob(const TrackingJob& job) override;
    void unwatchJob(const TrackingJob& job) override;
    void pauseJob(std::int32_t jobId) override;
    void resumeJob(std::int32_t jobId) override;

private:
    struct Session;
    using Request = std::function<void(Session&)>;

    void post(std::string what, Request request);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, Request>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace hubworks
