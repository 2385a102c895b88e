#pragma once

#include "hubworks/WatchpostControl.h"

#include "platform/base/HResult.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class LockFileWatch;
}
namespace platform::dbus {
class NameOwnerWatch;
}

namespace hubworks {

// Tells Watchpost what to do through its interface on the session bus, from a thread and a
// connection of its own: the server's own calls never wait for Watchpost, and Watchpost may
// call the server while it is being told something. When Watchpost cannot be reached the
// request is logged and dropped; Watchpost reads the jobs from the configuration file when
// it starts.
// Watchpost's bus name is followed: when Watchpost ends (killed, crashed, told to quit) it is
// started again through the bus, and once it is back every job is brought up to date. One that
// keeps ending is started again after a pause that grows with each end, so that recording is
// never given up for good. One that cannot start because another session's Watchpost still holds
// its lock is started once that lock is let go (which that Watchpost does once this session's
// server holds the server's lock); meanwhile the user is told that the folders are not watched.
class BusWatchpost : public WatchpostControl {
public:
    // A Watchpost that keeps ending is started again at most `maxRestarts` times within
    // `period`, so that one that cannot run does not keep the machine busy. Then it is started
    // after a pause of `firstPause`, doubled after each end within `period` of such a start, up
    // to `longestPause`; one that runs for `period` is again started at once when it ends.
    struct Options {
        int maxRestarts = 5;
        std::chrono::seconds period{60};
        std::chrono::milliseconds firstPause{60000};
        std::chrono::milliseconds longestPause{300000};
        // Watchpost's lock files, where a Watchpost of another session is seen; none: never.
        std::vector<std::filesystem::path> watchpostLockFiles;
    };

    BusWatchpost();
    explicit BusWatchpost(Options options);
    ~BusWatchpost() override;

    void setCatchUp(CatchUp catchUp) override;
    void start() override;
    void watchJob(const TrackingJob& job) override;
    void unwatchJob(const TrackingJob& job) override;
    void pauseJob(std::int32_t jobId) override;
    void resumeJob(std::int32_t jobId) override;
    // At most one question a second; an answer that comes later is handed on later.
    void refreshWatchStops() override;

    // Stops following Watchpost's name: a Watchpost that ends afterwards is not started again.
    // The server calls it when it stops serving, before it gives up its own name, since whoever
    // quit it goes on to quit Watchpost once that name is free.
    void stopFollowing();

private:
    struct Session;
    using Request = std::function<void(Session&)>;
    enum class StartPostponed { EndedTooOften, NotStarted };

    void post(std::string what, Request request);
    void run();
    void followWatchpostName();
    void watchpostNameChanged(bool owned);
    void startAgain(Session& session);
    bool mayStartAgain();
    void startAfterPause(Session& session);
    void startOrPostpone(Session& session);
    void postponeStart(StartPostponed why);
    bool pauseIsDue() const;
    // The one place that tells of Watchpost not running for a while, and of its return.
    void tellStartPostponed(StartPostponed why, std::chrono::milliseconds pause);
    void tellRunningAgain();
    // Whether a Watchpost serving another session's bus holds Watchpost's lock.
    bool heldByAnotherSession();
    void waitForAnotherSession();
    void otherSessionMayHaveLetGo(Session& session);
    void catchUpJob(const std::string& folder);
    void catchUpAllJobs();
    void notStarted(const std::wstring& problem);
    void askWatchStops(Session& session);
    void handOnWatchStops(std::vector<WatchStop> stops);
    // Logs a failed call as an error, unless the session's bus has ended.
    void check(platform::HRESULT result, const std::string& what);
    // Whether the session's bus has ended; once it has, Watchpost is no longer followed.
    bool sessionHasEnded();
    bool isFollowing();

    const Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, Request>> queue_;
    bool stopping_ = false;
    bool following_ = true;
    std::optional<std::chrono::steady_clock::time_point> pauseEnds_; // a start is due then
    bool stopsAsked_ = false; // a question for the watch stops waits in the queue
    std::chrono::steady_clock::time_point stopsAskedAt_{};
    std::mutex catchUpMutex_;
    CatchUp catchUp_;
    // The queue's thread only.
    std::deque<std::chrono::steady_clock::time_point> restarts_;
    bool pausing_ = false; // since the bound was reached, until a start runs for `period`
    std::chrono::milliseconds pause_;
    std::chrono::steady_clock::time_point pausedStart_;
    bool pauseTold_ = false;
    bool sessionEnded_ = false;
    std::thread thread_;
    std::unique_ptr<platform::dbus::NameOwnerWatch> nameWatch_;
    // The queue's thread only. Last: its news is posted to the queue until it is gone.
    std::string ownBusId_;
    std::unique_ptr<platform::LockFileWatch> otherSessionWatch_;
};

} // namespace hubworks
