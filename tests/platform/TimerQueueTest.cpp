/*
 * Tests TimerQueue, which runs callbacks on a thread of its own once their delay has passed.
 * addTimer returns an id that removeTimer takes, and after close addTimer returns noTimer. close
 * with Wait::ForRunningCallbacks blocks until a callback in progress ends, while Wait::No returns
 * at once. Gate holds a callback on the queue thread until the test opens it, so closing and
 * destroying can be observed while a callback still runs.
 */
#include "platform/base/TimerQueue.h"

#include "WaitFor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::TimerQueue;

namespace {

// A gate a callback can wait at until the test opens it.
class Gate {
public:
    // Sets the flag under the lock before notifying, so a pass() that is checking the predicate
    // cannot miss the change.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns at once if the gate is already open; the predicate also guards against spurious
    // wakeups.
    void pass()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Once set it is never cleared, so each gate opens only once.
    bool open_ = false;
};

} // namespace

TEST(TimerQueue, CallbackRunsOnceOnTheQueueThreadNotTheCaller)
{
    TimerQueue queue;
    std::atomic<int> runs{0};
    std::atomic<bool> onQueueThread{false};
    std::thread::id callbackThread;
    // callbackThread is a plain variable written on the queue thread; it is read only after runs
    // reached 1 and close waited, which orders the read after the write.
    queue.addTimer(1ms, [&] {
        callbackThread = std::this_thread::get_id();
        onQueueThread = queue.isQueueThread();
        ++runs;
    });
    ASSERT_TRUE(chxtest::waitFor([&] { return runs == 1; }));
    queue.close(TimerQueue::Wait::ForRunningCallbacks);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    EXPECT_TRUE(onQueueThread);
    EXPECT_FALSE(queue.isQueueThread());
    EXPECT_EQ(runs, 1);
}

TEST(TimerQueue, TimersRunInOrderOfTheirDueTime)
{
    TimerQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            order.push_back(n);
        };
    };
    // Due times far apart: a loaded machine may stall between two additions.
    queue.addTimer(1200ms, record(3));
    queue.addTimer(1ms, record(1));
    queue.addTimer(600ms, record(2));
    ASSERT_TRUE(chxtest::waitFor([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TimerQueue, RemovedAndClosedTimersNeverRun)
{
    TimerQueue queue;
    std::atomic<bool> removedRan{false}, sentinelRan{false};
    // Due late enough that a loaded machine still removes it in time.
    const auto removed = queue.addTimer(1s, [&] { removedRan = true; });
    queue.addTimer(1300ms, [&] { sentinelRan = true; });
    queue.removeTimer(removed);
    queue.removeTimer(removed); // twice, and unknown ids, are harmless
    queue.removeTimer(12345);
    ASSERT_TRUE(chxtest::waitFor([&] { return sentinelRan.load(); }));
    EXPECT_FALSE(removedRan);

    std::atomic<bool> closedRan{false};
    // Due in an hour, so within the test only close can keep it from running; after close,
    // addTimer refuses and returns noTimer.
    queue.addTimer(1h, [&] { closedRan = true; });
    queue.close(TimerQueue::Wait::ForRunningCallbacks);
    EXPECT_EQ(queue.addTimer(1ms, [&] { closedRan = true; }), TimerQueue::noTimer);
    EXPECT_FALSE(closedRan);
}

TEST(TimerQueue, ClosingWithWaitReturnsOnlyAfterTheRunningCallback)
{
    TimerQueue queue;
    std::atomic<bool> started{false}, finished{false};
    queue.addTimer(1ms, [&] {
        started = true;
        // Long enough that a close that does not wait would return first.
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    ASSERT_TRUE(chxtest::waitFor([&] { return started.load(); }));
    // started shows the callback is running, so this close must block until finished has been set.
    queue.close(TimerQueue::Wait::ForRunningCallbacks);
    EXPECT_TRUE(finished);
}

TEST(TimerQueue, ClosingWaitsForItsOwnCallbacksOnly)
{
    // busy's callback blocks at the gate while other is destroyed; if closing waited for every
    // queue's callbacks instead of its own, other's destructor would hang.
    auto busy = std::make_unique<TimerQueue>();
    Gate gate;
    std::atomic<bool> busyStarted{false};
    busy->addTimer(1ms, [&] {
        busyStarted = true;
        gate.pass();
    });
    ASSERT_TRUE(chxtest::waitFor([&] { return busyStarted.load(); }));

    std::atomic<bool> otherRan{false};
    {
        TimerQueue other;
        other.addTimer(1ms, [&] { otherRan = true; });
        ASSERT_TRUE(chxtest::waitFor([&] { return otherRan.load(); }));
    } // destroyed while the busy queue's callback still blocks: must not wait for it
    // Opening first lets the blocked callback return before busy is destroyed.
    gate.open();
    busy.reset();
}

TEST(TimerQueue, ClosingWithoutWaitLeavesTheRunningCallbackToFinish)
{
    auto queue = std::make_unique<TimerQueue>();
    Gate gate;
    std::atomic<bool> started{false}, finished{false};
    queue->addTimer(1ms, [&] {
        started = true;
        gate.pass();
        finished = true;
    });
    ASSERT_TRUE(chxtest::waitFor([&] { return started.load(); }));
    queue->close(TimerQueue::Wait::No); // would deadlock here if it waited
    queue.reset();
    // The queue is already destroyed, yet its callback is still held at the gate, so finished
    // stays false until the gate opens.
    EXPECT_FALSE(finished);
    gate.open();
    EXPECT_TRUE(chxtest::waitFor([&] { return finished.load(); }));
}

TEST(TimerQueue, CallbackMayDestroyItsOwnQueue)
{
    std::atomic<bool> done{false};
    auto queue = std::make_unique<TimerQueue>();
    // The lambda captures queue by reference and resets it from the queue thread; the test passes
    // if that neither hangs nor crashes before done is set.
    queue->addTimer(1ms, [&] {
        queue.reset(); // waits for nobody: the thread cannot wait for itself
        done = true;
    });
    EXPECT_TRUE(chxtest::waitFor([&] { return done.load(); }));
}
