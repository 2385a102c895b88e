// The wait of the main thread for a worker call, without a core server.
#include "lookglass/calls/HubworksCallerThread.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A worker whose call sleeps for `duration` and then counts itself. `calls` is atomic because the
// worker thread writes it while the test thread reads it.
class ScriptedCall : public HubworksCallerThread {
public:
    std::chrono::milliseconds duration{0};
    std::atomic<int> calls{0};
    void call() override
    {
        std::this_thread::sleep_for(duration);
        ++calls;
    }
};

TEST(HubworksCallerThread, ACallThatEndedBeforeTheWaitHandlesNoEvents)
{
    ScriptedCall worker;
    // Starts the call and waits for it to end, so waitProcessingEvents finds it already finished.
    worker.startCall();
    ASSERT_TRUE(worker.wait(20000));
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    HubworksCallerThread::waitProcessingEvents(worker);
    // The zero-delay timer stayed queued: with nothing left to wait for, no events are handled.
    EXPECT_FALSE(handled);
    EXPECT_EQ(worker.calls, 1);
}

TEST(HubworksCallerThread, OneThreadObjectServesCallAfterCallWhileTimersFire)
{
    ScriptedCall worker;
    worker.duration = std::chrono::milliseconds(100);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    for (int i = 0; i < 3; ++i) {
        // The same thread object runs three calls in a row. 100 ms each gives the 10 ms timer time
        // for more than three ticks.
        HubworksCallerThread::runWithIndicator(worker);
        EXPECT_FALSE(worker.isRunning());
    }
    EXPECT_EQ(worker.calls, 3);
    EXPECT_GT(ticks, 3);
}

} // namespace
