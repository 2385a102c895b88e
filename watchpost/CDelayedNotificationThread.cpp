/*
 * Keeps one process-wide queue of DelayedNotification records and one detached worker thread that
 * delivers them in posting order. Each CDelayedNotificationThread object counts as a user. The
 * first user starts a thread tagged with a new generation, and the last user ends that generation,
 * so the thread exits after its current record. When the last user is destroyed off the
 * notification thread, its destructor waits for that exit. DeliveryBarrier lets callers block
 * until one given record is done, and the thread-local delivering and deferred lists postpone
 * deleting a wrapper whose record is still being delivered further up the stack.
 */
#include "watchpost/CDelayedNotificationThread.h"

#include "watchpost/CDelayedDirectoryChangeHandler.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

void DeliveryBarrier::signal()
{
    std::lock_guard lock(mutex_);
    signalled_ = true;
    done_.notify_all();
}

bool DeliveryBarrier::isDone() const
{
    std::lock_guard lock(mutex_);
    return signalled_;
}

// Returns at once if already signalled; nothing shown here resets the flag.
void DeliveryBarrier::wait() const
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return signalled_; });
}

namespace {

// Shared by all CDelayedNotificationThread objects. Each thread started serves one
// generation; ending a generation tells its thread to stop after its current record.
struct NotificationQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<DelayedNotification>> records;
    int users = 0;
    int liveThreads = 0;
    std::uint64_t generation = 0; // of the thread that serves now; 0: none
    std::uint64_t nextGeneration = 1;
};

NotificationQueue& queue()
{
    // Never destroyed: a thread that is ending may still use it while the process exits.
    static auto* shared = new NotificationQueue;
    return *shared;
}

// Nonzero only on a notification thread, where it holds the generation that thread was started
// for, and stays set after that generation ends.
thread_local std::uint64_t servedGeneration = 0;
// The wrappers whose records are being delivered on this thread, outermost first, and the
// disposals that wait for them.
thread_local std::vector<const CDelayedDirectoryChangeHandler*> delivering;
thread_local std::vector<std::pair<const CDelayedDirectoryChangeHandler*, std::function<void()>>> deferred;

bool isDelivering(const CDelayedDirectoryChangeHandler* wrapper)
{
    return std::find(delivering.begin(), delivering.end(), wrapper) != delivering.end();
}

void runDeferredDisposals()
{
    // Restarts from index 0 after each disposal, because the entry was erased and the later
    // indices shifted.
    for (std::size_t i = 0; i < deferred.size();) {
        if (isDelivering(deferred[i].first)) {
            ++i;
            continue;
        }
        auto dispose = std::move(deferred[i].second);
        deferred.erase(deferred.begin() + static_cast<std::ptrdiff_t>(i));
        dispose();
        i = 0;
    }
}

void deliverRecord(std::unique_ptr<DelayedNotification> record)
{
    // Pushed before delivery (null for tasks), so a disposeWhenIdle call made from inside the
    // handler finds the wrapper busy.
    delivering.push_back(record->handler);
    try {
        if (record->handler)
            record->handler->deliver(*record);
        else if (record->task)
            record->task();
    } catch (...) {
        // A failing handler must not end the thread nor block whoever waits for the record.
    }
    // Reached even when the handler threw, so the wrapper is popped and waiters are released;
    // deferred disposals run only after the wrapper is off the stack.
    delivering.pop_back();
    if (record->delivered)
        record->delivered->signal();
    runDeferredDisposals();
}

void serve(std::uint64_t generation)
{
    servedGeneration = generation;
    NotificationQueue& shared = queue();
    std::unique_lock lock(shared.mutex);
    for (;;) {
        // Wakes on a new record or a changed generation; a changed generation ends the loop even
        // with records left, which stay queued for the next thread.
        shared.changed.wait(lock, [&] { return shared.generation != generation || !shared.records.empty(); });
        if (shared.generation != generation)
            break;
        auto record = std::move(shared.records.front());
        shared.records.pop_front();
        // The lock is dropped during delivery so handlers and other threads can post, or wait
        // through waitUntil, without blocking on the queue mutex.
        lock.unlock();
        deliverRecord(std::move(record));
        lock.lock();
    }
    // Lets a constructor or destructor waiting on liveThreads see that this thread is gone.
    --shared.liveThreads;
    shared.changed.notify_all();
}

} // namespace

CDelayedNotificationThread::CDelayedNotificationThread()
{
    NotificationQueue& shared = queue();
    std::unique_lock lock(shared.mutex);
    ++shared.users;
    for (;;) {
        if (shared.generation != 0)
            return;
        // This is a notification thread whose generation was ended. Restoring that generation
        // before serve rechecks it lets the thread go on, and liveThreads stays as it is because
        // the thread never exited.
        if (servedGeneration != 0) {
            // Made on the notification thread after the last object went: this thread goes on.
            shared.generation = servedGeneration;
            shared.changed.notify_all();
            return;
        }
        if (shared.liveThreads == 0)
            break;
        // A thread told to end is still delivering its last record.
        shared.changed.wait(lock);
    }
    // Generations only increase, so a thread from an ended generation never takes a new one for
    // its own.
    shared.generation = shared.nextGeneration++;
    ++shared.liveThreads;
    std::thread(serve, shared.generation).detach();
}

CDelayedNotificationThread::~CDelayedNotificationThread()
{
    NotificationQueue& shared = queue();
    std::unique_lock lock(shared.mutex);
    // Only the last user ends the generation.
    if (--shared.users > 0)
        return;
    shared.users = 0;
    shared.generation = 0;
    shared.changed.notify_all();
    // On the notification thread the destructor cannot wait for its own thread to exit, so it
    // returns at once.
    if (servedGeneration != 0)
        return;
    // Also stops waiting if a new object has started another generation meanwhile.
    shared.changed.wait(lock, [&] { return shared.liveThreads == 0 || shared.generation != 0; });
}

void CDelayedNotificationThread::post(std::unique_ptr<DelayedNotification> record)
{
    // A null record is ignored.
    if (!record)
        return;
    NotificationQueue& shared = queue();
    std::lock_guard lock(shared.mutex);
    shared.records.push_back(std::move(record));
    shared.changed.notify_all();
}

bool CDelayedNotificationThread::isNotificationThread()
{
    return servedGeneration != 0;
}

bool CDelayedNotificationThread::isRunning()
{
    NotificationQueue& shared = queue();
    std::lock_guard lock(shared.mutex);
    return shared.liveThreads > 0;
}

void CDelayedNotificationThread::waitFor(const DeliveryBarrier& barrier)
{
    if (!isNotificationThread()) {
        barrier.wait();
        return;
    }
    waitUntil([&] { return barrier.isDone(); });
}

void CDelayedNotificationThread::waitUntil(const std::function<bool()>& condition)
{
    // Off the notification thread the condition is polled every 5 ms without the queue mutex.
    if (!isNotificationThread()) {
        while (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    NotificationQueue& shared = queue();
    std::unique_lock lock(shared.mutex);
    // Here the condition is tested while the queue mutex is held, so it must not post or otherwise
    // take that mutex. With nothing queued, the loop wakes every 20 ms or on a post; otherwise it
    // delivers the front record itself, as serve would.
    while (!condition()) {
        if (shared.records.empty()) {
            shared.changed.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        auto record = std::move(shared.records.front());
        shared.records.pop_front();
        lock.unlock();
        deliverRecord(std::move(record));
        lock.lock();
    }
}

void CDelayedNotificationThread::disposeWhenIdle(const CDelayedDirectoryChangeHandler* wrapper,
                                                 std::function<void()> dispose)
{
    // Deferred only when called on the notification thread while that wrapper is on its delivering
    // stack; in every other case dispose runs at once.
    if (isNotificationThread() && isDelivering(wrapper)) {
        deferred.emplace_back(wrapper, std::move(dispose));
        return;
    }
    dispose();
}
