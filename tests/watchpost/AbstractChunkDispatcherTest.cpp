/*
 * Tests a dispatcher that gathers registered events into chunks and hands each chunk, sorted by
 * serial, to dispatchQueue on its own timer. ChunkRecorder copies each chunk's serials and paths
 * under a mutex. Its hold flag and condition variable let a test park the dispatching thread
 * inside dispatchQueue, so events can be registered, or stop called, while a dispatch is running.
 * Tests poll the recorded chunks with waitFor instead of sleeping for a fixed time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <numeric>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "EventFactory.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "watchpost/AbstractChunkDispatcher.h"
#include "watchpost/NullDispatcher.h"

using namespace std::chrono_literals;
using chxtest::changed;
using chxtest::waitFor;

namespace {

// Records the serials of each chunk; can hold a dispatch until the test lets it go.
class ChunkRecorder : public AbstractChunkDispatcher {
public:
    explicit ChunkRecorder(std::chrono::milliseconds interval,
                           std::chrono::milliseconds maxDelay = AbstractChunkDispatcher::DEFAULT_MAX_DELAY)
        : AbstractChunkDispatcher(interval, maxDelay)
    {
    }
    // Stopping here, before this class's members are destroyed, keeps the base from calling
    // dispatchQueue on a half-destroyed recorder.
    ~ChunkRecorder() override { stop(); }

    // Returns a copy, so callers can inspect it without holding the lock while the dispatching
    // thread appends.
    std::vector<std::vector<int>> chunks()
    {
        std::lock_guard lock(mutex);
        return recorded;
    }

    std::vector<std::vector<std::wstring>> files()
    {
        std::lock_guard lock(mutex);
        return recordedFiles;
    }

    void holdDispatches()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }

    // Notifies after unlocking, so the woken dispatch can take the mutex at once.
    void releaseDispatches()
    {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        changedState.notify_all();
    }

    // An event of the stage's own, due after `delay` unless others bring the chunk forward.
    void registerOwnLater(const FSEvent& event, std::chrono::milliseconds delay) { registerLater(event, delay); }

    // Returns true once a dispatch is parked in dispatchQueue, or false if none gets there within
    // 20 seconds.
    bool waitUntilDispatching()
    {
        std::unique_lock lock(mutex);
        return changedState.wait_for(lock, 20s, [this] { return dispatching; });
    }

protected:
    // Serials and paths are copied before locking. Empty chunks are never recorded, so tests that
    // count chunks see only real ones.
    void dispatchQueue(Chunk& chunk) override
    {
        std::vector<int> serials;
        std::vector<std::wstring> paths;
        for (const QueuedEvent& queued : chunk) {
            serials.push_back(queued.event.getSerial());
            paths.push_back(queued.event.getFile());
        }
        std::unique_lock lock(mutex);
        dispatching = true;
        changedState.notify_all();
        // Waiting gives up the mutex, so registering, chunks and releaseDispatches all keep
        // working while a dispatch is held.
        changedState.wait(lock, [this] { return !holding; });
        dispatching = false;
        if (!chunk.empty()) {
            recorded.push_back(serials);
            recordedFiles.push_back(paths);
        }
    }

private:
    std::mutex mutex;
    std::condition_variable changedState;
    bool holding = false;
    bool dispatching = false;
    std::vector<std::vector<int>> recorded;
    std::vector<std::vector<std::wstring>> recordedFiles;
};

class AbstractChunkDispatcherTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment environment;
    IEventDispatcher& none = NullDispatcher::instance();
};

// Serials 7, 5 and 6 arrive within one 300 ms interval, so they form one chunk, delivered as 5, 6,
// 7.
TEST_F(AbstractChunkDispatcherTest, BurstFormsOneChunkSortedBySerial)
{
    ChunkRecorder dispatcher(300ms);
    dispatcher.registerForDispatching(changed(7, L"/w/a"), none);
    dispatcher.registerForDispatching(changed(5, L"/w/b"), none);
    dispatcher.registerForDispatching(changed(6, L"/w/c"), none);

    ASSERT_TRUE(waitFor([&] { return !dispatcher.chunks().empty(); }));
    EXPECT_EQ(dispatcher.chunks(), (std::vector<std::vector<int>>{{5, 6, 7}}));
}

// Two events with serial 4 surround one with serial 2. The sort must be stable, giving /w/x, then
// /w/first, then /w/second.
TEST_F(AbstractChunkDispatcherTest, EqualSerialsKeepTheirArrivalOrder)
{
    ChunkRecorder dispatcher(300ms);
    dispatcher.registerForDispatching(changed(4, L"/w/first"), none);
    dispatcher.registerForDispatching(changed(2, L"/w/x"), none);
    dispatcher.registerForDispatching(changed(4, L"/w/second"), none);

    ASSERT_TRUE(waitFor([&] { return !dispatcher.files().empty(); }));
    EXPECT_EQ(dispatcher.files(),
              (std::vector<std::vector<std::wstring>>{{L"/w/x", L"/w/first", L"/w/second"}}));
}

TEST_F(AbstractChunkDispatcherTest, UndefinedEventIsNeverQueued)
{
    ChunkRecorder dispatcher(50ms);
    dispatcher.registerForDispatching(FSEvent::createUndefinedEvent(), none);
    dispatcher.registerForDispatching(changed(3, L"/w/a"), none);

    ASSERT_TRUE(waitFor([&] { return !dispatcher.chunks().empty(); }));
    EXPECT_EQ(dispatcher.chunks(), (std::vector<std::vector<int>>{{3}}));
}

// Event 1 is parked in dispatchQueue when event 2 registers, so event 2 cannot join the chunk
// already handed over and must come as a second chunk.
TEST_F(AbstractChunkDispatcherTest, EventArrivingDuringADispatchJoinsTheNextChunk)
{
    ChunkRecorder dispatcher(50ms);
    dispatcher.holdDispatches();
    dispatcher.registerForDispatching(changed(1, L"/w/a"), none);
    ASSERT_TRUE(dispatcher.waitUntilDispatching());

    // Registering must not wait for the running dispatch.
    dispatcher.registerForDispatching(changed(2, L"/w/b"), none);
    dispatcher.releaseDispatches();

    ASSERT_TRUE(waitFor([&] { return dispatcher.chunks().size() == 2; }));
    EXPECT_EQ(dispatcher.chunks(), (std::vector<std::vector<int>>{{1}, {2}}));
}

// Each event moves the chunk's time, later (a burst goes on) or earlier (a normal event after an
// own one due much later); the chunk goes once, when the last move says.
TEST_F(AbstractChunkDispatcherTest, EachEventMovesTheChunkLaterOrEarlier)
{
    // The 25 events come 100 ms apart and span about 2.5 s. Every gap is under the 1000 ms
    // interval, so they must go out as a single chunk after the last one.
    ChunkRecorder dispatcher(1000ms, 60s);
    const int burst = 25; // over twice the interval long
    for (int serial = 1; serial <= burst; ++serial) {
        dispatcher.registerForDispatching(changed(serial, L"/w/a"), none);
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(waitFor([&] { return !dispatcher.chunks().empty(); }));
    std::vector<int> all(burst);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(dispatcher.chunks(), (std::vector<std::vector<int>>{all})) << "events closer than the interval form one chunk";

    // Serial 26 alone would wait 60 s. Serial 27, registered normally, must bring the chunk
    // forward well within the 20 s wait.
    dispatcher.registerOwnLater(changed(burst + 1, L"/w"), 60s);
    dispatcher.registerForDispatching(changed(burst + 2, L"/w/b"), none);
    ASSERT_TRUE(waitFor([&] { return dispatcher.chunks().size() == 2; }, 20s)) << "not held for the own event's delay";
    EXPECT_EQ(dispatcher.chunks().back(), (std::vector<int>{burst + 1, burst + 2}));
}

// A steady trickle never leaves the quiet interval: its events still go out in chunks while it
// lasts, in serial order, none lost and none twice.
TEST_F(AbstractChunkDispatcherTest, SteadyTrickleIsDispatchedWhileItLasts)
{
    // Events every 50 ms never leave a 300 ms quiet gap. With a 1 s maxDelay, at least two chunks
    // must still appear before the trickle stops.
    ChunkRecorder dispatcher(300ms, 1s);
    std::atomic<bool> trickling = true;
    std::atomic<int> sent = 0;
    std::thread trickle([&] {
        while (trickling) {
            dispatcher.registerForDispatching(changed(++sent, L"/w/a"), none);
            std::this_thread::sleep_for(50ms);
        }
    });
    const bool dispatchedWhileTrickling = waitFor([&] { return dispatcher.chunks().size() >= 2; });
    trickling = false;
    trickle.join();
    ASSERT_TRUE(dispatchedWhileTrickling);

    // sent is read only after the join, so it is final. The concatenated chunks must be exactly 1
    // to sent, which catches losses, duplicates and reordering across chunks.
    ASSERT_TRUE(waitFor([&] {
        std::size_t total = 0;
        for (const auto& chunk : dispatcher.chunks())
            total += chunk.size();
        return total == static_cast<std::size_t>(sent.load());
    }));
    std::vector<int> all;
    for (const auto& chunk : dispatcher.chunks())
        all.insert(all.end(), chunk.begin(), chunk.end());
    std::vector<int> expected(static_cast<std::size_t>(sent.load()));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(all, expected);
}

TEST_F(AbstractChunkDispatcherTest, StopWaitsForTheRunningDispatchAndEndsDispatching)
{
    ChunkRecorder dispatcher(50ms);
    dispatcher.holdDispatches();
    dispatcher.registerForDispatching(changed(1, L"/w/a"), none);
    ASSERT_TRUE(dispatcher.waitUntilDispatching());

    // stop must still be blocked 100 ms later because dispatch 1 is held. Event 2, registered
    // during the stop, must never be dispatched, since only {1} is expected.
    auto stopped = std::async(std::launch::async, [&] { dispatcher.stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    dispatcher.registerForDispatching(changed(2, L"/w/b"), none);
    dispatcher.releaseDispatches();
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);

    dispatcher.registerForDispatching(changed(3, L"/w/c"), none);
    std::this_thread::sleep_for(300ms); // several intervals: nothing may come
    EXPECT_EQ(dispatcher.chunks(), (std::vector<std::vector<int>>{{1}}));
    EXPECT_TRUE(dispatcher.isStopped());
}

// With a 1 ms interval, each dispatcher is destroyed either at once or after 1 ms, which varies
// whether it is idle, collecting or dispatching when destroyed.
TEST_F(AbstractChunkDispatcherTest, DestroyingAnIdleOrCollectingDispatcherIsQuick)
{
    for (int round = 0; round < 20; ++round) {
        ChunkRecorder dispatcher(1ms);
        dispatcher.registerForDispatching(changed(round + 1, L"/w/a"), none);
        if (round % 2 == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    SUCCEED(); // the loop above finishes without hanging or racing
}

// instance must return the same object each time, and registering an event with it, passing the
// null dispatcher as the argument too, must do nothing.
TEST(NullDispatcherTest, IsOneObjectThatSwallowsEverything)
{
    NullDispatcher& first = NullDispatcher::instance();
    EXPECT_EQ(&first, &NullDispatcher::instance());
    EXPECT_TRUE(NullDispatcher::isNull(first));
    first.registerForDispatching(changed(1, L"/w/a"), first); // no effect, no crash
}

} // namespace
