// A short core-server call made off the UI thread: its delegate lives on the worker, its result
// or its failure comes back to the caller, and the caller's events go on meanwhile.
#include "lookglass/calls/DelegateCallThread.h"
#include "lookglass/calls/ProcessingIndicator.h"

#include "zbcommon/CommunicationException.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Stands in for a delegate: notes the thread that made it.
struct ThreadNotingDelegate {
    std::thread::id madeOn = std::this_thread::get_id();
};

class CountingIndicator : public ProcessingIndicator {
public:
    int running = 0;
    int calls = 0;
    void startProcessing() override
    {
        ++running;
        ++calls;
    }
    void stopProcessing() override { --running; }
};

class DelegateCallThreadTest : public ::testing::Test {
protected:
    DelegateCallThreadTest() { setProcessingIndicator(&indicator); }
    ~DelegateCallThreadTest() override { setProcessingIndicator(nullptr); }
    CountingIndicator indicator;
};

TEST_F(DelegateCallThreadTest, TheDelegateIsMadeAndUsedOnTheWorkerAndTheResultComesBack)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id usedOn;
    const std::string answer = callOffUiThread<ThreadNotingDelegate>([&usedOn](ThreadNotingDelegate& delegate) {
        usedOn = delegate.madeOn;
        return std::string("answer");
    });
    EXPECT_EQ(answer, "answer");
    EXPECT_NE(usedOn, caller);
    EXPECT_EQ(indicator.calls, 1);
    EXPECT_EQ(indicator.running, 0);
}

TEST_F(DelegateCallThreadTest, AFailureOnTheWorkerIsThrownToTheCallerWithTheIndicatorOff)
{
    try {
        callOffUiThread<ThreadNotingDelegate>(
            [](ThreadNotingDelegate&) -> int { throw CommunicationException("Failed COM call getRepositoryPath()", platform::hresult(0x80004005)); });
        FAIL() << "no exception";
    } catch (const CommunicationException& failure) {
        EXPECT_STREQ(failure.what(), "Failed COM call getRepositoryPath()");
    }
    EXPECT_EQ(indicator.running, 0);
    // A call without a result fails the same way.
    EXPECT_THROW(callOffUiThread<ThreadNotingDelegate>(
                     [](ThreadNotingDelegate&) { throw CommunicationException("Failed COM call pauseTrackingJob()", platform::hresult(0x80004005)); }),
                 CommunicationException);
}

TEST_F(DelegateCallThreadTest, TimersFireWhileTheCallRuns)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    callOffUiThread<ThreadNotingDelegate>(
        [](ThreadNotingDelegate&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    EXPECT_GT(ticks, 0);
}

} // namespace
