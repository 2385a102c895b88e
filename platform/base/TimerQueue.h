#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// A queue of one-shot timers whose callbacks run on the queue's own thread, never on the
// thread that added the timer. Callbacks of one queue run one at a time; queues are
// independent, so a long callback in one queue delays no other queue.
//
// Closing a queue drops its pending timers. It can wait for the callback that is running
// (never for those of other queues), or not wait at all: then the running callback goes on
// to its end on a thread that no longer belongs to anyone. A callback may close or destroy
// its own queue, and the object that owns it, without deadlock.
class TimerQueue {
public:
    using TimerId = std::uint64_t;
    static constexpr TimerId noTimer = 0;

    enum class Wait { No, ForRunningCallbacks };

    TimerQueue();
    // Closes with Wait::ForRunningCallbacks (except on the queue's own thread, which cannot
    // wait for itself).
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    // Runs `callback` once, `dueTime` from now. Returns noTimer once the queue is closed.
    // `idOut`, when given, receives the id before the callback can run: an owner whose
    // callback may end the owner itself stores the id there and touches nothing after.
    TimerId addTimer(std::chrono::milliseconds dueTime, std::function<void()> callback,
                     TimerId* idOut = nullptr);

    // Drops a pending timer without waiting; a callback that already runs goes on.
    // Unknown or already fired timers are ignored.
    void removeTimer(TimerId timer);

    // Drops every pending timer and stops the queue's thread. Safe to call more than once.
    void close(Wait wait);

    // Whether the calling thread is this queue's callback thread.
    bool isQueueThread() const;

private:
    struct State;

    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace platform
