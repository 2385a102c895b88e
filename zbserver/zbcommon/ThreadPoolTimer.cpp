#include "zbcommon/ThreadPoolTimer.h"

#include <chrono>

ThreadPoolTimer::ThreadPoolTimer() : queue(std::make_unique<platform::TimerQueue>()) {}

ThreadPoolTimer::~ThreadPoolTimer()
{
    stopAndWait();
}

void ThreadPoolTimer::stopAndWait()
{
    if (!queue)
        return; // released by dispose
    cancel();
    queue->close(platform::TimerQueue::Wait::ForRunningCallbacks);
}

void ThreadPoolTimer::setDueTime(std::uint32_t milliseconds)
{
    dueTime = milliseconds;
    period = 0;
}

void ThreadPoolTimer::start()
{
    if (!queue)
        return;
    cancel();
    // The id is stored before the callback can run; a fire that disposes this instance
    // may already have run when addTimer returns, so nothing of it is touched afterwards.
    queue->addTimer(std::chrono::milliseconds(dueTime), [this] { onTimer(); }, &timer);
}

void ThreadPoolTimer::cancel()
{
    if (timer == platform::TimerQueue::noTimer || !queue)
        return;
    queue->removeTimer(timer);
    timer = platform::TimerQueue::noTimer;
}

void ThreadPoolTimer::dispose()
{
    timer = platform::TimerQueue::noTimer;
    if (queue) {
        queue->close(platform::TimerQueue::Wait::No);
        queue.reset();
    }
    delete this;
}

void ThreadPoolTimer::onTimer()
{
    fire();
}
