/*
 * Runs one thread that takes events from a FIFO queue and calls the handler for each one without
 * holding the mutex. Delayed events wait in a list until queueDueEvents moves the due ones into
 * the queue. A multiset counts queued deletions, creations and renames by path so that isQueued
 * can answer. All shared state is guarded by mutex_, and busy_ marks the event in hand for waiting
 * and waitUntilIdle.
 */
#include "hubworks/EventWorker.h"

#include <algorithm>
#include <optional>

namespace hubworks {

// thread_ is the last member declared, so the handler, mutex, queues and flags already exist when
// run starts.
EventWorker::EventWorker(Handler handler) : handler_(std::move(handler)), thread_([this] { run(); }) {}

EventWorker::~EventWorker() { stop(); }

void EventWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void EventWorker::post(ReportedEvent event)
{
    {
        std::lock_guard lock(mutex_);
        noteQueued(event);
        queue_.push_back(std::move(event));
    }
    wake_.notify_all();
}

bool EventWorker::isQueued(ReportedEvent::Kind kind, const std::string& path)
{
    std::lock_guard lock(mutex_);
    return queuedItemEvents_.contains({kind, path});
}

namespace {

// Renames are keyed by their old path; Changed, Rescan and RescanAll have no key and are never
// counted.
std::optional<std::pair<ReportedEvent::Kind, std::string>> itemKeyOf(const ReportedEvent& event)
{
    switch (event.kind) {
    case ReportedEvent::Kind::Deleted:
    case ReportedEvent::Kind::Created:
        return std::pair{event.kind, event.path};
    case ReportedEvent::Kind::Renamed:
        return std::pair{event.kind, event.oldPath};
    default:
        return std::nullopt;
    }
}

} // namespace

void EventWorker::noteQueued(const ReportedEvent& event)
{
    if (auto key = itemKeyOf(event))
        queuedItemEvents_.insert(std::move(*key));
}

void EventWorker::noteTaken(const ReportedEvent& event)
{
    const auto key = itemKeyOf(event);
    if (!key)
        return;
    // Erases a single element rather than the key. With two Deleted events queued for one path,
    // taking one leaves isQueued true until the second is taken.
    if (const auto queued = queuedItemEvents_.find(*key); queued != queuedItemEvents_.end())
        queuedItemEvents_.erase(queued);
}

void EventWorker::postAfter(ReportedEvent event, std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(mutex_);
        delayed_.push_back({Clock::now() + delay, std::move(event)});
    }
    wake_.notify_all();
}

std::size_t EventWorker::discardQueued()
{
    std::lock_guard lock(mutex_);
    const std::size_t discarded = queue_.size() + delayed_.size();
    queue_.clear();
    delayed_.clear();
    queuedItemEvents_.clear();
    // Emptying the queue can satisfy waitUntilIdle, but only once no event is in hand.
    idle_.notify_all();
    return discarded;
}

void EventWorker::queueDueEvents()
{
    const Clock::time_point now = Clock::now();
    // Moves due events into the queue in list order rather than in order of due time; erase
    // returns the next iterator, so the loop stays valid.
    for (auto event = delayed_.begin(); event != delayed_.end();) {
        if (event->due > now) {
            ++event;
            continue;
        }
        noteQueued(event->event);
        queue_.push_back(std::move(event->event));
        event = delayed_.erase(event);
    }
}

void EventWorker::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    // Events in delayed_ do not count, so a waiter can return while delayed events are still
    // pending.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::size_t EventWorker::waiting()
{
    std::lock_guard lock(mutex_);
    return queue_.size() + (busy_ ? 1 : 0);
}

void EventWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        queueDueEvents();
        // When stopping is set, events already queued are still handled one by one; the thread
        // returns only once the queue is empty, and delayed events not yet due are left behind.
        if (queue_.empty() && !stopping_) {
            if (delayed_.empty()) {
                wake_.wait(lock);
            } else {
                const auto next = std::min_element(delayed_.begin(), delayed_.end(), [](const auto& a, const auto& b) {
                    return a.due < b.due;
                });
                // Wakes at the earliest due time. The continue re-runs queueDueEvents, which also
                // covers a spurious wakeup.
                wake_.wait_until(lock, next->due);
            }
            continue;
        }
        if (queue_.empty())
            return;
        ReportedEvent event = std::move(queue_.front());
        queue_.pop_front();
        noteTaken(event);
        // Set before unlocking, so waiting() counts the event being handled and waitUntilIdle
        // cannot return between taking the event and handling it.
        busy_ = true;
        lock.unlock();
        handler_(event);
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

} // namespace hubworks
