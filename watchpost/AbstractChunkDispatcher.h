#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "watchpost/ChunkDispatcherTimer.h"
#include "watchpost/IEventDispatcher.h"
#include "watchpost/QueuedEvent.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/FSEventVisitor.h"

// A stage that holds its events back until none has arrived for `interval`, then hands the
// whole collection (the chunk), sorted by serial, to its subclass on its timer's thread. A chunk
// goes at the latest `maxDelay` after its first event, so a steady trickle of changes (a long
// copy or build) is passed on while it lasts instead of piling up until it stops.
//
// Locks: registering takes the timer and queue locks only, so it never waits for a running
// dispatch; dispatching holds the dispatch lock for the whole chunk. A stage's locks are taken
// before those of the stage it sends to.
class AbstractChunkDispatcher : public IEventDispatcher, public FSEventVisitor {
public:
    using Chunk = std::vector<QueuedEvent>;

    static constexpr std::chrono::milliseconds DEFAULT_INTERVAL{500};
    static constexpr std::chrono::milliseconds DEFAULT_MAX_DELAY{5000};

    explicit AbstractChunkDispatcher(std::chrono::milliseconds interval = DEFAULT_INTERVAL,
                                     std::chrono::milliseconds maxDelay = DEFAULT_MAX_DELAY);
    ~AbstractChunkDispatcher() override;
    AbstractChunkDispatcher(const AbstractChunkDispatcher&) = delete;
    AbstractChunkDispatcher& operator=(const AbstractChunkDispatcher&) = delete;

    void registerForDispatching(const FSEvent& event, IEventDispatcher& dispatcher) override;

    // Called by the timer on its own thread.
    void dispatchChunk();

    // Ends dispatching for good: returns once no chunk is being dispatched and none will be.
    // A subclass destructor calls it before its own members go.
    void stop();
    bool isStopped() const { return stopped.load(); }

    std::chrono::milliseconds getInterval() const { return interval; }

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

protected:
    // The subclass's treatment of one chunk, sorted by serial; runs under the dispatch lock.
    virtual void dispatchQueue(Chunk& chunk) = 0;

    using Clock = std::chrono::steady_clock;

    void cancelTimer();
    // Due after the interval, or at the chunk's deadline when that comes first.
    void restartTimer(Clock::time_point deadline);
    // The chunk goes at `due` (earlier or later than set before).
    void scheduleAt(Clock::time_point due);
    void armTimerLocked(Clock::time_point due);
    // Whether the chunk is due now; if not, the timer is set for when it is.
    bool isDue();
    // Queues an event of the stage's own that goes with the next chunk, due after `delay`
    // unless other events bring the chunk forward.
    void registerLater(const FSEvent& event, std::chrono::milliseconds delay);
    void deleteTimer();
    // Returns the deadline of the chunk the event joins (its first event plus the delay bound).
    Clock::time_point enqueue(const FSEvent& event, IEventDispatcher& dispatcher);
    Chunk takeQueue();

    std::list<QueuedEvent> queue;   // guarded by queueLock
    Clock::time_point chunkDeadline; // guarded by queueLock; set by the queue's first event
    std::mutex dispatchLock;
    std::mutex queueLock;

private:
    std::mutex timerLock;
    const std::chrono::milliseconds interval;
    const std::chrono::milliseconds maxDelay;
    std::unique_ptr<ChunkDispatcherTimer> timer; // guarded by timerLock; none after stop
    Clock::time_point dueAt;   // guarded by timerLock: when the chunk goes
    Clock::time_point firesAt; // guarded by timerLock: when the armed timer fires
    bool timerArmed = false;   // guarded by timerLock
    std::atomic<bool> stopped{false};
};
