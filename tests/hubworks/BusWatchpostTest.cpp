// The core server's control of Watchpost on the private test bus, with a fake Watchpost that the
// bus starts as a process of its own: catch-ups once a watch stands and once Watchpost is back,
// Watchpost started again when it ends (but not once the server stops following it), and a
// bound on how often; a Watchpost of another session awaited on its lock.
#include "hubworks/BusWatchpost.h"

#include "../zbcommon/ProcessLog.h"
#include "FakeServerRemote.h"
#include "PrivateBus.h"
#include "ProcessState.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/InstanceLockSet.h"
#include "zbcommon/TrackingJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;
using chxtest::TestEnvironment;

constexpr auto LIMIT = 60s;

hubworks::BusWatchpost::Options restartsAtMost(int count, std::chrono::seconds period,
                                               std::chrono::milliseconds firstPause = 60s,
                                               std::chrono::milliseconds longestPause = 300s)
{
    hubworks::BusWatchpost::Options options;
    options.maxRestarts = count;
    options.period = period;
    options.firstPause = firstPause;
    options.longestPause = longestPause;
    return options;
}

class BusWatchpostTest : public ::testing::Test {
protected:
    BusWatchpostTest() { bus.installService(name, CHX_FAKE_HUBWORKS, {"event-adapter"}); }

    // What the control asked of the core server so far.
    struct Requests {
        std::mutex mutex;
        std::vector<std::string> jobs;
        int allJobs = 0;
        std::vector<std::wstring> notStarted;
    };
    hubworks::WatchpostControl::CatchUp recordingInto(Requests& requests)
    {
        return {[&requests](const std::string& folder) {
                    std::lock_guard lock(requests.mutex);
                    requests.jobs.push_back(folder);
                },
                [&requests] {
                    std::lock_guard lock(requests.mutex);
                    ++requests.allJobs;
                },
                [&requests](const std::wstring& problem) {
                    std::lock_guard lock(requests.mutex);
                    requests.notStarted.push_back(problem);
                },
                [](std::vector<hubworks::WatchStop>) {}};
    }
    static int allJobsOf(Requests& requests)
    {
        std::lock_guard lock(requests.mutex);
        return requests.allJobs;
    }
    static std::vector<std::string> jobsOf(Requests& requests)
    {
        std::lock_guard lock(requests.mutex);
        return requests.jobs;
    }
    pid_t serving() const { return bus.processServing(name); }
    // The process that took the name after the ended one, or 0. One look per try: the killed
    // process may still hold the name on one look and nobody on the next.
    pid_t startedAgainAfter(pid_t ended)
    {
        pid_t now = 0;
        chxtest::waitFor(
            [&] {
                now = serving();
                return now != 0 && now != ended;
            },
            LIMIT);
        return now != ended ? now : 0;
    }

    const std::string name{COM_CLASS_ComEventAdapter.busName};
    TestEnvironment environment;
    chxtest::ProcessLog log{environment};
    chxtest::PrivateBus bus;
};

TEST_F(BusWatchpostTest, AJobIsCaughtUpOnceItsWatchStandsAndEveryJobWhenWatchpostIsBack)
{
    Requests requests;
    hubworks::BusWatchpost watchpost(restartsAtMost(3, std::chrono::seconds(600)));
    watchpost.setCatchUp(recordingInto(requests));

    TrackingJob job(7);
    job.setPath(FileLocation(L"/home/ann/docs"));
    watchpost.watchJob(job);
    ASSERT_TRUE(chxtest::waitFor([&] { return !jobsOf(requests).empty(); }, LIMIT));
    EXPECT_EQ(jobsOf(requests), std::vector<std::string>{"/home/ann/docs"});
    chxtest::FakeServerRemote fake(name);
    EXPECT_EQ(fake.callsOf("watchJob").size(), 1u);
    // Started by that call: its name appearing asks for every job too.
    ASSERT_TRUE(chxtest::waitFor([&] { return allJobsOf(requests) == 1; }, LIMIT));

    // Killed: started again, and once it is back every job is caught up.
    const pid_t killed = serving();
    ASSERT_TRUE(chxtest::signalProcess(killed, SIGKILL));
    ASSERT_NE(startedAgainAfter(killed), 0);
    EXPECT_TRUE(chxtest::waitFor([&] { return allJobsOf(requests) == 2; }, LIMIT));
    chxtest::FakeServerRemote restarted(name);
    EXPECT_EQ(restarted.callsOf("startAdapter").size(), 1u);

    // Detached: nothing reaches the former owner any more.
    watchpost.setCatchUp({});
    watchpost.watchJob(job);
    EXPECT_TRUE(restarted.waitForCalls(2));
    EXPECT_EQ(jobsOf(requests).size(), 1u);
}

// A Watchpost that keeps ending (a crash loop, or clients that keep calling quit) is started
// again at once only within its bound; after that it is started again after a pause that grows,
// so recording is never given up for good, and every job is brought up to date once it is back.
TEST_F(BusWatchpostTest, AWatchpostThatKeepsEndingIsStartedAgainAfterAGrowingPause)
{
    Requests requests;
    hubworks::BusWatchpost watchpost(restartsAtMost(1, std::chrono::seconds(600), 300ms, 600ms));
    watchpost.setCatchUp(recordingInto(requests));
    watchpost.start();
    ASSERT_TRUE(chxtest::waitFor([&] { return serving() != 0; }, LIMIT));

    const pid_t first = serving();
    ASSERT_TRUE(chxtest::signalProcess(first, SIGKILL));
    const pid_t second = startedAgainAfter(first);
    ASSERT_NE(second, 0);
    const auto postponed = [&] {
        const std::wstring line = L"ERROR BusWatchpost Watchpost ended 1 times within 600 s; it is started again in 1 s.";
        const auto errors = log.errors();
        return std::count_if(errors.begin(), errors.end(), [&](const std::wstring& e) { return e.rfind(line, 0) == 0; });
    };
    ASSERT_TRUE(chxtest::waitFor([&] { return allJobsOf(requests) == 2; }, LIMIT));
    ASSERT_TRUE(chxtest::signalProcess(second, SIGKILL));
    EXPECT_TRUE(chxtest::waitFor([&] { return postponed() == 1; }, LIMIT));
    const pid_t third = startedAgainAfter(second);
    ASSERT_NE(third, 0);
    EXPECT_TRUE(chxtest::waitFor([&] { return allJobsOf(requests) == 3; }, LIMIT));
    EXPECT_TRUE(chxtest::waitFor(
        [&] { return log.contains(L"INFO BusWatchpost Watchpost runs again after a pause; every job is brought up to date"); },
        LIMIT));

    // Ending again soon after that start: another pause, not a start at once.
    ASSERT_TRUE(chxtest::signalProcess(third, SIGKILL));
    EXPECT_TRUE(chxtest::waitFor([&] { return postponed() == 2; }, LIMIT));
    ASSERT_NE(startedAgainAfter(third), 0);
    EXPECT_TRUE(chxtest::waitFor([&] { return allJobsOf(requests) == 4; }, LIMIT));
    std::lock_guard lock(requests.mutex);
    ASSERT_EQ(requests.notStarted.size(), 2u); // each pause is told; the notice comes once until it clears
    EXPECT_EQ(requests.notStarted[0], L"Watchpost, which watches the folders, ended 1 times within 600 s; it is started "
                                      L"again in 1 s.");
}

// An ending server stops following Watchpost while it still holds its own name: whoever quit it
// then quits Watchpost, and a follower still at work would start Watchpost again.
TEST_F(BusWatchpostTest, AWatchpostThatEndsAfterTheServerStoppedFollowingStaysEnded)
{
    std::unique_ptr<chxtest::FakeServerRemote> fake;
    {
        hubworks::BusWatchpost watchpost(restartsAtMost(3, std::chrono::seconds(600)));
        watchpost.start();
        ASSERT_TRUE(chxtest::waitFor([&] { return serving() != 0; }, LIMIT));
        watchpost.stopFollowing();
        const pid_t ended = serving();
        ASSERT_TRUE(chxtest::signalProcess(ended, SIGKILL));
        ASSERT_TRUE(chxtest::waitFor([&] { return serving() == 0; }, LIMIT));

        // A start of our own goes through the same queue as a start again would: the new
        // Watchpost gets exactly one.
        watchpost.start();
        ASSERT_TRUE(chxtest::waitFor([&] { return serving() != 0; }, LIMIT));
        fake = std::make_unique<chxtest::FakeServerRemote>(name);
        ASSERT_TRUE(fake->waitForCalls(1));
    }
    EXPECT_EQ(fake->callsOf("startAdapter").size(), 1u);
    EXPECT_FALSE(log.contains(L"INFO BusWatchpost Watchpost has left the bus; starting it again"));
}

// Another session's Watchpost still holds the lock, so this session's ends at once when the bus
// starts it: the server is told that the folders are not watched, and Watchpost is started the
// moment that lock is let go, not after a pause.
TEST_F(BusWatchpostTest, AWatchpostOfAnotherSessionIsAwaitedOnItsLockAndTold)
{
    const std::vector<std::filesystem::path> lockFiles{environment.dataHome() / "Chronodex/CHX-EventAdapter.lock"};
    std::filesystem::create_directories(lockFiles.front().parent_path());
    std::optional<platform::InstanceLockSet> otherSession = platform::InstanceLockSet::tryAcquire(lockFiles);
    ASSERT_TRUE(otherSession);
    otherSession->setNote("bus 0123456789abcdef\n");
    bus.installService(name, "/bin/false", {}); // as this session's Watchpost ends there

    Requests requests;
    hubworks::BusWatchpost::Options options = restartsAtMost(5, std::chrono::seconds(60), 600s, 600s);
    options.watchpostLockFiles = lockFiles;
    hubworks::BusWatchpost watchpost(options);
    watchpost.setCatchUp(recordingInto(requests));
    watchpost.start();
    ASSERT_TRUE(chxtest::waitFor([&] {
        std::lock_guard lock(requests.mutex);
        return !requests.notStarted.empty();
    }, LIMIT));
    {
        std::lock_guard lock(requests.mutex);
        EXPECT_NE(requests.notStarted.front().find(L"still runs in another session of this user"), std::wstring::npos);
    }

    bus.installService(name, CHX_FAKE_HUBWORKS, {"event-adapter"});
    otherSession.reset(); // the other session's Watchpost ends
    ASSERT_TRUE(chxtest::waitFor([&] { return serving() != 0; }, LIMIT)) << "not started once the lock was let go";
    EXPECT_TRUE(chxtest::waitFor([&] { return allJobsOf(requests) == 1; }, LIMIT));
    chxtest::FakeServerRemote fake(name);
    EXPECT_TRUE(fake.waitForCalls(1));
    EXPECT_EQ(fake.callsOf("startAdapter").size(), 1u);
    for (const std::wstring& line : log.lines())
        EXPECT_EQ(line.find(L"ERROR"), std::wstring::npos) << "an expected wait is no failure";
}

} // namespace
