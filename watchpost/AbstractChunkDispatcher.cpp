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
    cancelTimer();
    restartTimer(enqueue(event, dispatcher));
}

void AbstractChunkDispatcher::dispatchChunk()
{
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
}

void AbstractChunkDispatcher::restartTimer(Clock::time_point deadline)
{
    const auto untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto due = std::min(interval, std::max(untilDeadline, std::chrono::milliseconds(1)));
    std::lock_guard lock(timerLock);
    if (timer) {
        timer->setDueTime(static_cast<std::uint32_t>(due.count()));
        timer->start();
    }
}

void AbstractChunkDispatcher::registerLater(const FSEvent& event, std::chrono::milliseconds delay)
{
    cancelTimer();
    enqueue(event, NullDispatcher::instance());
    std::lock_guard lock(timerLock);
    if (timer) {
        timer->setDueTime(static_cast<std::uint32_t>(std::max(delay, std::chrono::milliseconds(1)).count()));
        timer->start();
    }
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
