#include "platform/base/TimerQueue.h"

#include <condition_variable>
#include <map>
#include <system_error>
#include <utility>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point due;
    std::function<void()> callback;
};
} // namespace

struct TimerQueue::State {
    std::mutex mutex;
    std::condition_variable wakeUp;
    // Ordered by id, so timers due at the same moment run in the order they were added.
    std::map<TimerId, Timer> timers;
    TimerId lastId = noTimer;
    bool closed = false;
    std::thread thread;
    std::thread::id threadId;

    std::map<TimerId, Timer>::iterator earliest()
    {
        auto found = timers.begin();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->second.due < found->second.due)
                found = it;
        }
        return found;
    }
};

TimerQueue::TimerQueue() : state_(std::make_shared<State>()) {}

TimerQueue::~TimerQueue()
{
    close(Wait::ForRunningCallbacks);
}

TimerQueue::TimerId TimerQueue::addTimer(std::chrono::milliseconds dueTime,
                                         std::function<void()> callback, TimerId* idOut)
{
    std::lock_guard lock(state_->mutex);
    if (idOut)
        *idOut = noTimer;
    if (state_->closed)
        return noTimer;
    if (!state_->thread.joinable()) {
        try {
            // The thread shares the state, not the queue: it may outlive a queue closed
            // without waiting.
            state_->thread = std::thread([state = state_] { run(state); });
        } catch (const std::system_error&) {
            return noTimer; // like a timer the system could not create: it never fires
        }
        state_->threadId = state_->thread.get_id();
    }
    const TimerId id = ++state_->lastId;
    if (idOut)
        *idOut = id;
    state_->timers.emplace(id, Timer{Clock::now() + dueTime, std::move(callback)});
    state_->wakeUp.notify_all();
    return id;
}

void TimerQueue::removeTimer(TimerId timer)
{
    std::function<void()> dropped; // destroyed after the lock is released
    {
        std::lock_guard lock(state_->mutex);
        const auto found = state_->timers.find(timer);
        if (found == state_->timers.end())
            return;
        dropped = std::move(found->second.callback);
        state_->timers.erase(found);
        state_->wakeUp.notify_all();
    }
}

void TimerQueue::close(Wait wait)
{
    std::map<TimerId, Timer> dropped;
    std::thread thread;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->timers);
        thread = std::move(state_->thread);
        state_->wakeUp.notify_all();
    }
    if (!thread.joinable())
        return;
    // A thread cannot wait for itself: a callback that closes its own queue lets the
    // thread end after the callback returns.
    if (wait == Wait::No || thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

bool TimerQueue::isQueueThread() const
{
    std::lock_guard lock(state_->mutex);
    return state_->threadId == std::this_thread::get_id();
}

void TimerQueue::run(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    while (!state->closed) {
        if (state->timers.empty()) {
            state->wakeUp.wait(lock);
            continue;
        }
        const auto next = state->earliest();
        const Clock::time_point due = next->second.due; // the timer may go while we wait
        if (due > Clock::now()) {
            state->wakeUp.wait_until(lock, due);
            continue;
        }
        std::function<void()> callback = std::move(next->second.callback);
        state->timers.erase(next);
        lock.unlock();
        callback();
        callback = nullptr; // release what it holds before taking the lock again
        lock.lock();
    }
}

} // namespace platform
