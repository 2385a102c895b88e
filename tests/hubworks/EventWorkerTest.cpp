/*
 * Tests of EventWorker, which takes a function at construction and calls it for each event given
 * to post. They check three things. Calls coming from several posting threads never overlap, and
 * each poster's events keep their order. Post returns while an earlier event is still inside the
 * function. Destroying the worker still records every queued event, and waitUntilIdle returns only
 * once the queue is drained.
 */
#include "hubworks/EventWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using hubworks::EventWorker;
using hubworks::ReportedEvent;

TEST(EventWorker, RecordsEventsFromManyThreadsOneAtATimeInTheOrderReceived)
{
    std::mutex mutex;
    std::vector<std::string> recorded;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // running counts the calls inside the function; a fetch_add that returns anything but 0 means
    // a second call entered before the first one left.
    EventWorker worker([&](const ReportedEvent& event) {
        if (running.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        {
            std::lock_guard lock(mutex);
            recorded.push_back(event.path);
        }
        running.fetch_sub(1);
    });
    std::vector<std::thread> reporters;
    for (int reporter = 0; reporter < 4; ++reporter)
        reporters.emplace_back([&worker, reporter] {
            for (int i = 0; i < 50; ++i)
                worker.post({ReportedEvent::Kind::Changed, std::to_string(reporter) + ":" + std::to_string(i), {}});
        });
    for (std::thread& reporter : reporters)
        reporter.join();
    // Joining the reporters only proves that every event was posted; the worker may still be
    // recording, so the list is read after waitUntilIdle.
    worker.waitUntilIdle();

    std::lock_guard lock(mutex);
    ASSERT_EQ(recorded.size(), 200u);
    EXPECT_FALSE(overlapped);
    // Each reporter's events keep their order.
    for (int reporter = 0; reporter < 4; ++reporter) {
        int expected = 0;
        for (const std::string& path : recorded) {
            // rfind from position 0 is a prefix test, so path "2:7" counts for reporter 2;
            // expected advances on each match, so only each reporter's own run from 0 to 49 must
            // stay in order, while reporters may interleave freely.
            if (path.rfind(std::to_string(reporter) + ":", 0) == 0) {
                EXPECT_EQ(path, std::to_string(reporter) + ":" + std::to_string(expected++));
            }
        }
    }
}

TEST(EventWorker, EndingRecordsWhatIsStillQueued)
{
    std::atomic<int> recorded{0};
    {
        EventWorker worker([&](const ReportedEvent&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++recorded;
        });
        for (int i = 0; i < 20; ++i)
            worker.post({ReportedEvent::Kind::Created, "x", {}});
    }
    // The worker is destroyed at the close of the block with events still queued, yet all 20 must
    // be recorded by then.
    EXPECT_EQ(recorded.load(), 20);
}

TEST(EventWorker, PostingReturnsWhileAnEventIsBeingRecorded)
{
    std::atomic<bool> release{false};
    std::atomic<int> recorded{0};
    EventWorker worker([&](const ReportedEvent&) {
        while (!release)
            std::this_thread::yield();
        ++recorded;
    });
    worker.post({ReportedEvent::Kind::Deleted, "a", {}});
    worker.post({ReportedEvent::Kind::Deleted, "b", {}});
    EXPECT_EQ(recorded.load(), 0);
    release = true;
    worker.waitUntilIdle();
    EXPECT_EQ(recorded.load(), 2);
}

} // namespace
