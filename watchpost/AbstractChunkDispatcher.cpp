#include "watchpost/AbstractChunkDispatcher.h"

#include "watchpost/NullDispatcher.h"

#include <algorithm>
#include <iterator>

#include <malloc.h>

namespace {

// After a chunk this large (a burst) the freed memory goes back to the system; smaller chunks
// leave it to the allocator, which reuses it for the next events.
constexpr std::size_t LARGE_CHUNK = 1000;

} // namespace

AbstractChunkDispatcher::AbstractChunkDispatcher(std::chrono::milliseconds quietInterval,
                                                 std::chrono::milliseconds delayBound)
    : interval(quietInterval), maxDelay(delayBound), timer(std::make_unique<ChunkDispatcherTimer>(*this))
{
}

AbstractChunkDispatcher::~AbstractChunkDispatcher()
{
    stop();
}

void AbstractChunkDispatcher::registerForDispatching(const FSEvent& event,
                                                     IEventDispatcher& dispatcher)
{
    if (!event.isDefined()) {
        return;
    }
    restartTimer(enqueue(event, dispatcher));
}

void AbstractChunkDispatcher::dispatchChunk()
{
    if (!isDue()) {
        return;
    }
    std::lock_guard lock(dispatchLock);
    if (stopped.load()) {
        return;
    }
    std::size_t chunkSize = 0;
    {
        Chunk chunk = takeQueue();
        chunkSize = chunk.size();
        std::stable_sort(chunk.begin(), chunk.end(), [](const QueuedEvent& a, const QueuedEvent& b) {
            return a.event.getSerial() < b.event.getSerial();
        });
        dispatchQueue(chunk);
    }
    if (chunkSize >= LARGE_CHUNK) {
        // glibc keeps freed pages of its heaps otherwise, so a burst would stay in the
        // process's resident memory until the next burst.
        ::malloc_trim(0);
    }
}

void AbstractChunkDispatcher::stop()
{
    stopped.store(true);
    cancelTimer();
    // Waits for a chunk that is being dispatched; later firings see `stopped` and return.
    { std::lock_guard lock(dispatchLock); }
    deleteTimer();
}

void AbstractChunkDispatcher::cancelTimer()
{
    std::lock_guard lock(timerLock);
    if (timer) {
        timer->cancel();
    }
    timerArmed = false;
}

void AbstractChunkDispatcher::restartTimer(Clock::time_point deadline)
{
    const auto now = Clock::now();
    const auto untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    scheduleAt(now + std::min(interval, std::max(untilDeadline, std::chrono::milliseconds(1))));
}

void AbstractChunkDispatcher::registerLater(const FSEvent& event, std::chrono::milliseconds delay)
{
    enqueue(event, NullDispatcher::instance());
    scheduleAt(Clock::now() + std::max(delay, std::chrono::milliseconds(1)));
}

// Each event moves the chunk's time; the timer is only set again when it would fire too late.
// One that fires too early finds the chunk not due and is set for the rest (see isDue). In a
// burst this spares the timer's thread a wake-up for every event.
void AbstractChunkDispatcher::scheduleAt(Clock::time_point due)
{
    std::lock_guard lock(timerLock);
    if (!timer) {
        return;
    }
    dueAt = due;
    if (timerArmed && firesAt <= due) {
        return;
    }
    armTimerLocked(due);
}

void AbstractChunkDispatcher::armTimerLocked(Clock::time_point due)
{
    const auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()),
                               std::chrono::milliseconds(1));
    timer->cancel();
    timer->setDueTime(static_cast<std::uint32_t>(wait.count()));
    timer->start();
    timerArmed = true;
    firesAt = Clock::now() + wait;
}

bool AbstractChunkDispatcher::isDue()
{
    std::lock_guard lock(timerLock);
    timerArmed = false;
    if (timer && Clock::now() < dueAt) {
        armTimerLocked(dueAt);
        return false;
    }
    return true;
}

void AbstractChunkDispatcher::deleteTimer()
{
    std::unique_ptr<ChunkDispatcherTimer> doomed;
    {
        std::lock_guard lock(timerLock);
        doomed = std::move(timer);
    }
    // Destroyed outside the lock: the destructor waits for a firing that is still on its way
    // into dispatchChunk, which must find this dispatcher alive.
    doomed.reset();
}

AbstractChunkDispatcher::Clock::time_point AbstractChunkDispatcher::enqueue(const FSEvent& event,
                                                                           IEventDispatcher& dispatcher)
{
    std::lock_guard lock(queueLock);
    if (queue.empty()) {
        chunkDeadline = Clock::now() + maxDelay;
    }
    queue.push_back(QueuedEvent{event, &dispatcher});
    return chunkDeadline;
}

AbstractChunkDispatcher::Chunk AbstractChunkDispatcher::takeQueue()
{
    std::lock_guard lock(queueLock);
    Chunk chunk(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    return chunk;
}

void AbstractChunkDispatcher::visitChangedEvent(FSEvent&) {}
void AbstractChunkDispatcher::visitDeletedEvent(FSEvent&) {}
void AbstractChunkDispatcher::visitCreatedEvent(FSEvent&) {}
void AbstractChunkDispatcher::visitRenamedEvent(FSEvent&) {}
