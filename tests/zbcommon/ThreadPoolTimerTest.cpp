#include "zbcommon/ThreadPoolTimer.h"

#include "WaitFor.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class CountingTimer : public ThreadPoolTimer {
public:
    ~CountingTimer() override { stopAndWait(); }

    std::atomic<int> fires{0};
    std::atomic<bool> firedOnStartingThread{false};
    std::atomic<Clock::rep> firedAt{0};
    std::thread::id startingThread = std::this_thread::get_id();

protected:
    void fire() override
    {
        firedOnStartingThread = std::this_thread::get_id() == startingThread;
        firedAt = Clock::now().time_since_epoch().count();
        ++fires;
    }
};

// Ends itself from its own fire, as the one-shot helpers of the system do.
class SelfDisposingTimer : public ThreadPoolTimer {
public:
    explicit SelfDisposingTimer(std::atomic<int>& destructions) : destructions_(destructions) {}
    ~SelfDisposingTimer() override { ++destructions_; }

protected:
    void fire() override { dispose(); }

private:
    std::atomic<int>& destructions_;
};

// Reports into flags that outlive it, so a test can look after the deletion.
class SlowTimer : public ThreadPoolTimer {
public:
    SlowTimer(std::atomic<bool>& started, std::atomic<bool>& finished)
        : started_(started), finished_(finished)
    {
    }
    ~SlowTimer() override { stopAndWait(); }

protected:
    void fire() override
    {
        started_ = true;
        // Long enough that a deletion that does not wait would return first.
        std::this_thread::sleep_for(200ms);
        finished_ = true;
    }

private:
    std::atomic<bool>& started_;
    std::atomic<bool>& finished_;
};

// Holds its fire until the test lets it go.
class BlockingTimer : public ThreadPoolTimer {
public:
    ~BlockingTimer() override { stopAndWait(); }
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};

protected:
    void fire() override
    {
        started = true;
        chxtest::waitFor([this] { return release.load(); });
        finished = true;
    }
};

} // namespace

TEST(ThreadPoolTimer, FiresOnceOnAnotherThread)
{
    CountingTimer timer;
    timer.setDueTime(1);
    timer.start();
    ASSERT_TRUE(chxtest::waitFor([&] { return timer.fires == 1; }));
    EXPECT_FALSE(timer.firedOnStartingThread);
}

TEST(ThreadPoolTimer, StartingAgainRestartsTheCountdown)
{
    CountingTimer timer;
    // The restart comes well before the first countdown ends, even on a loaded machine.
    timer.setDueTime(1500);
    timer.start();
    std::this_thread::sleep_for(100ms);
    const auto restarted = Clock::now();
    timer.start();
    ASSERT_TRUE(chxtest::waitFor([&] { return timer.fires >= 1; }));

    CountingTimer sentinel; // well after the first countdown would have ended a second time
    sentinel.setDueTime(1800);
    sentinel.start();
    ASSERT_TRUE(chxtest::waitFor([&] { return sentinel.fires == 1; }));
    EXPECT_EQ(timer.fires, 1);
    const auto firedAt = Clock::time_point(Clock::duration(timer.firedAt.load()));
    EXPECT_GE(firedAt - restarted, 1500ms);
}

TEST(ThreadPoolTimer, CancelledTimerNeverFires)
{
    CountingTimer idle;
    idle.cancel(); // nothing pending: nothing happens

    CountingTimer timer;
    timer.setDueTime(1000); // cancelled long before it is due, even on a loaded machine
    timer.start();
    timer.cancel();
    CountingTimer sentinel;
    sentinel.setDueTime(1300);
    sentinel.start();
    ASSERT_TRUE(chxtest::waitFor([&] { return sentinel.fires == 1; }));
    EXPECT_EQ(timer.fires, 0);

    timer.start(); // a cancelled timer can be started again
    EXPECT_TRUE(chxtest::waitFor([&] { return timer.fires == 1; }));
}

TEST(ThreadPoolTimer, DisposeFromFireDeletesTheInstanceExactlyOnce)
{
    std::atomic<int> destructions{0};
    for (int i = 0; i < 20; ++i) {
        auto* timer = new SelfDisposingTimer(destructions);
        timer->setDueTime(1);
        timer->start();
    }
    ASSERT_TRUE(chxtest::waitFor([&] { return destructions == 20; }));
    std::this_thread::sleep_for(50ms); // a second deletion would show here (and under ASan)
    EXPECT_EQ(destructions, 20);
}

TEST(ThreadPoolTimer, DisposeOfAPendingTimerFromAnotherThreadStopsIt)
{
    std::atomic<int> destructions{0};
    auto* timer = new SelfDisposingTimer(destructions);
    timer->setDueTime(60000);
    timer->start();
    std::thread([timer] { timer->dispose(); }).join();
    EXPECT_EQ(destructions, 1);
}

TEST(ThreadPoolTimer, DestructorWaitsForARunningFire)
{
    std::atomic<bool> started{false}, finished{false};
    auto timer = std::make_unique<SlowTimer>(started, finished);
    timer->setDueTime(1);
    timer->start();
    ASSERT_TRUE(chxtest::waitFor([&] { return started.load(); }));
    timer.reset();
    EXPECT_TRUE(finished);
}

TEST(ThreadPoolTimer, DestructorDropsAPendingTimerWithoutWaitingForIt)
{
    std::atomic<bool> started{false}, finished{false};
    {
        SlowTimer timer(started, finished);
        timer.setDueTime(60000);
        timer.start();
    } // returns at once, not after the due time
    EXPECT_FALSE(started);
}

TEST(ThreadPoolTimer, DeletingOneTimerDoesNotWaitForAnotherTimersFire)
{
    BlockingTimer busy;
    busy.setDueTime(1);
    busy.start();
    ASSERT_TRUE(chxtest::waitFor([&] { return busy.started.load(); }));
    {
        CountingTimer other;
        other.setDueTime(1);
        other.start();
        ASSERT_TRUE(chxtest::waitFor([&] { return other.fires == 1; }));
    } // returns although busy's fire still runs
    EXPECT_FALSE(busy.finished);
    busy.release = true;
}
