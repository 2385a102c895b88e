#pragma once

#include "pathbadge/core/Membership.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

class TrackingJobManagerDelegate;

namespace pathbadge {

class CIconOverlay;
class MembershipCache;

// The one thread that asks the core server whether items carry the emblem, so that the host's
// threads never wait for it. It owns the delegate (made on this thread, so its connection is
// used by the thread that made it), keeps each answer in the cache and reports it.
class MembershipWorker {
public:
    // Called on the worker thread for each request answered (Unknown when the core server
    // could not be asked; such answers are not kept).
    using AnswerHandler = std::function<void(const std::wstring& path, Membership membership)>;
    using DelegateFactory = std::function<std::unique_ptr<TrackingJobManagerDelegate>()>;

    struct Options {
        // How long one call to the core server may take; also bounds reaching it.
        std::chrono::milliseconds callTimeout{1000};
        // Made on the worker thread; by default a job delegate with callTimeout.
        DelegateFactory makeDelegate;
        // Whether the product is set up (the process-wide cached check by default).
        std::function<bool()> configFileExists;
    };

    MembershipWorker(MembershipCache& cache, AnswerHandler onAnswer, Options options);
    ~MembershipWorker();
    MembershipWorker(const MembershipWorker&) = delete;
    MembershipWorker& operator=(const MembershipWorker&) = delete;

    // Queues the path unless it is queued already.
    void request(const std::wstring& path, bool isDirectory);
    // Whether the call in hand has been waiting longer than `limit`.
    bool isWaitingLongerThan(std::chrono::milliseconds limit) const;
    // Drops what is queued, waits for the call in hand and ends the thread. Idempotent.
    void stop();

private:
    struct Request {
        std::wstring path;
        bool isDirectory = false;
    };

    void run();
    std::optional<Request> nextRequest();
    Membership ask(CIconOverlay& overlay, const Request& request);
    // Runs a call to the core server, known meanwhile as the call in hand.
    template <typename Call>
    auto timedCall(const Call& call);
    void answer(const std::wstring& path, Membership membership);
    void reportQueueUnknown();

    MembershipCache& cache_;
    AnswerHandler onAnswer_;
    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    std::unordered_set<std::wstring> queued_;
    std::optional<std::chrono::steady_clock::time_point> callStarted_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pathbadge
