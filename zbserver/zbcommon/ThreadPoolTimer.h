#pragma once

#include "platform/base/TimerQueue.h"

#include <cstdint>
#include <memory>

// Runs `fire` once, `dueTime` milliseconds after `start`, on a thread of the instance's own
// timer queue. Subclasses override `fire`. The class holds no lock: owners that start,
// cancel or dispose from several threads guard those calls themselves.
class ThreadPoolTimer {
public:
    ThreadPoolTimer();
    // Waits for a `fire` of this instance that is running on another thread.
    virtual ~ThreadPoolTimer();
    ThreadPoolTimer(const ThreadPoolTimer&) = delete;
    ThreadPoolTimer& operator=(const ThreadPoolTimer&) = delete;

    void setDueTime(std::uint32_t milliseconds);
    // Starts the countdown, or starts it again from zero when a timer is pending.
    void start();
    // Drops a pending timer; a `fire` that already runs goes on to its end.
    void cancel();
    // Releases the queue without waiting and deletes this instance (which must have been
    // made with new). `fire` may call it as its very last step.
    void dispose();

protected:
    virtual void fire() {}

    // Drops a pending timer and waits for a `fire` of this instance that runs on another
    // thread; afterwards the instance never fires again. The base destructor runs too late
    // for this (the subclass is already gone), so a subclass whose `fire` uses its own
    // members calls it first in its destructor.
    void stopAndWait();

private:
    void onTimer();

    std::uint32_t dueTime = 0;
    std::uint32_t period = 0; // every timer fires once
    platform::TimerQueue::TimerId timer = platform::TimerQueue::noTimer;
    std::unique_ptr<platform::TimerQueue> queue;
};
