#pragma once

#include "hubworks/CoreServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace chxtest {

// Holds a recording in progress, as a commit of a large file would: the core server announces
// a revision through its change reporter while it holds the recording lock, and a hold armed
// here keeps that announcement (and so the lock) until the test releases it. The destructor
// releases it, so that a failing test cannot leave the server's worker stuck.
class RecordingHold {
public:
    ~RecordingHold() { release(); }

    hubworks::CoreServer::ChangeReporter reporter()
    {
        return [this](long, const std::string&, const std::string&) { holdWhileArmed(); };
    }

    void arm()
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    bool waitUntilHeld(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return held_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    void holdWhileArmed()
    {
        std::unique_lock lock(mutex_);
        if (!armed_)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !armed_; });
        held_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
};

} // namespace chxtest
