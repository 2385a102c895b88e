#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/FileDescriptor.h"

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus

namespace chxtest {

// A stand-in for the systemd user manager on the (private) session bus: it owns
// org.freedesktop.systemd1, serves the Manager methods the system uses, keeps which unit files
// are enabled and which units run, and records every call in order. A stop finishes as a job
// does: the JobRemoved signal comes after the reply (or, when asked, before it), optionally
// after a delay or an action of the test (for example quitting the real server).
class FakeSystemdManager {
public:
    struct Call {
        std::string method; // "EnableUnitFiles", "StartUnit", ...
        std::string unit;   // one record per unit the call names; empty for Reload and Subscribe
    };

    // Runs when a stop job of `unit` is queued, on a thread of its own; JobRemoved follows when
    // it returns.
    using StopAction = std::function<void(const std::string& unit)>;

    FakeSystemdManager();
    ~FakeSystemdManager();
    FakeSystemdManager(const FakeSystemdManager&) = delete;
    FakeSystemdManager& operator=(const FakeSystemdManager&) = delete;

    // Scripting.
    // `method` answers the D-Bus error `errorName` whenever it names `unit` (empty: any call).
    void fail(const std::string& method, const std::string& unit,
              const std::string& errorName = "org.freedesktop.systemd1.NoSuchUnit");
    void setStopDelay(std::chrono::milliseconds delay);
    void setStopResult(const std::string& result);
    void setStopAction(StopAction action);
    // JobRemoved of a stop is sent before the reply that names the job.
    void sendJobRemovedBeforeReply(bool before);
    void markRunning(const std::string& unit);

    // What happened.
    std::vector<Call> calls() const;
    // "Method unit" per record, for comparing orders: "StopUnit chronodex-server.service".
    std::vector<std::string> callTexts() const;
    std::set<std::string> enabledUnits() const;
    std::set<std::string> runningUnits() const;
    int reloads() const;
    void clearCalls();

private:
    struct PendingSignal {
        std::uint32_t id;
        std::string job;
        std::string unit;
        std::string result;
    };

    void registerMethods();
    void serve();
    void wake();
    void emitQueuedSignals();
    void record(const std::string& method, const std::string& unit);
    void failIfScripted(const std::string& method, const std::string& unit);
    std::string queueStop(const std::string& unit);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::map<std::string, std::string>> failures_; // method -> unit -> error
    std::set<std::string> enabled_;
    std::set<std::string> running_;
    int reloads_ = 0;
    std::chrono::milliseconds stopDelay_{0};
    std::string stopResult_ = "done";
    StopAction stopAction_;
    bool jobRemovedBeforeReply_ = false;
    std::uint32_t nextJob_ = 1;
    std::vector<PendingSignal> pendingSignals_;
    std::vector<std::thread> jobThreads_;

    platform::FileDescriptor wakeEvent_;
    bool stopping_ = false;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::thread loop_;
};

} // namespace chxtest
