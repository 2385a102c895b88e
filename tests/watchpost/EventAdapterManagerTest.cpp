/*
 * Drives EventAdapterManager through a fake drive-watcher factory. The fake records, in one shared
 * journal, each watcher root it makes and each watch, unwatch, ignore and unignore call with the
 * drive it went to. The tests compare that journal in order and look for exact lines in the
 * manager's log file. Listing ids in journal.failingJobs makes the fake refuse to watch those
 * jobs.
 */
#include "FakeDriveWatcher.h"
#include "TestEnvironment.h"
#include "../zbcommon/LogFileReader.h"

#include "watchpost/EventAdapterManager.h"
#include "zbcommon/Logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using chxtest::DriveWatcherJournal;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Only the id and path are set, and the tests order, deduplicate, pause and look up jobs by that
// id.
TrackingJob makeJob(std::int32_t id, const std::wstring& path)
{
    TrackingJob job(id);
    job.setPath(FileLocation(path));
    return job;
}

class EventAdapterManagerTest : public testing::Test {
protected:
    // Members are built in declaration order, so env exists before this body writes the config
    // file. Journal and logger are declared before manager, so both are destroyed after it.
    EventAdapterManagerTest()
    {
        chxtest::TestEnvironment::writeFile(env.configHome() / "Quarnel/Chronodex.conf", "loglevel=5\n");
        logger = std::make_unique<Logger>((env.root() / "manager.log").wstring());
        manager = std::make_unique<EventAdapterManager>(
            std::make_unique<chxtest::FakeDriveWatcherFactory>(journal, logger.get()), logger.get());
    }

    std::vector<std::wstring> logLines() const
    {
        return chxtest::withoutTimestamps(chxtest::readLogFile(env.root() / "manager.log"));
    }

    bool logHas(const std::wstring& line) const
    {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    chxtest::TestEnvironment env;
    DriveWatcherJournal journal;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<EventAdapterManager> manager;
};

TEST_F(EventAdapterManagerTest, StartWatchesEveryJobInIdOrderAndStopUnwatchesThem)
{
    // Two jobs have id 7, yet only one watch 7 follows, on /c. The stop log names /c/seven, so the
    // first job listed with an id is the one kept.
    EXPECT_TRUE(manager->setJobsAndStart({makeJob(7, L"/c/seven"), makeJob(2, L"/d/two"), makeJob(7, L"/c/dup")}));
    EXPECT_TRUE(manager->isAdapterStarted());
    manager->stopAdapter();
    EXPECT_FALSE(manager->isAdapterStarted());

    // Watch and unwatch both go in ascending id order, 2 before 7, not in the order the jobs were
    // passed.
    EXPECT_THAT(journal.calls, ElementsAre("/d: watch 2", "/c: watch 7", "/d: unwatch 2", "/c: unwatch 7"));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::startEventWatcher Started fs event watcher for file/dir '/d/two'"));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::startAdapter Event Adpater now in state STARTED!"));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::stopEventWatcher Spotting fs event watcher for file/dir '/c/seven'"));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::stopAdapter Event Adpater now in state STOPPED!"));
}

TEST_F(EventAdapterManagerTest, OneWatcherPerDriveKeptForTheWholeLife)
{
    // The drive is the first path component, with its case kept, so /c/a and /c/b share one
    // watcher while /C/x gets its own.
    manager->setJobs({makeJob(1, L"/c/a"), makeJob(2, L"/d/b"), makeJob(3, L"/c/b"), makeJob(4, L"/C/x")});
    manager->setJobs({makeJob(5, L"/d/other")});
    // The second setJobs replaces the list, yet /d gets no new root: the watcher made for it by
    // the first list is reused.
    EXPECT_THAT(journal.roots, ElementsAre(L"/c", L"/d", L"/C"));
    EXPECT_TRUE(logHas(L"DEBUG FSEventWatcherFactory::getDrive Job '/c/a' drive /c"));
}

TEST_F(EventAdapterManagerTest, StartThatFailsUndoesTheJobsStartedBeforeAndStaysStopped)
{
    // The fake refuses job 3, so jobs 1 and 2, already watched, are unwatched in that order, and
    // job 4 is never tried.
    journal.failingJobs = {3};
    EXPECT_FALSE(manager->setJobsAndStart({makeJob(1, L"/c/a"), makeJob(2, L"/c/b"), makeJob(3, L"/c/c"),
                                           makeJob(4, L"/c/d")}));
    EXPECT_FALSE(manager->isAdapterStarted());
    EXPECT_THAT(journal.calls,
                ElementsAre("/c: watch 1", "/c: watch 2", "/c: watch 3", "/c: unwatch 1", "/c: unwatch 2"));
    EXPECT_TRUE(logHas(L"ERROR EventAdapterManager::startEventWatcher Failed to start fs event watcher for "
                       L"file/dir '/c/c'. Will stop all intialized trackings..."));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::startAdapter Event Adpater now in state STOPPED!"));
}

TEST_F(EventAdapterManagerTest, StartAndStopInTheirOwnStateOnlyLogAgain)
{
    manager->setJobs({makeJob(1, L"/c/a")});
    journal.calls.clear();
    manager->stopAdapter();
    EXPECT_TRUE(manager->startAdapter());
    // The manager is already started, so this start makes no watcher call, yet it still answers
    // true and logs the STARTED line again, giving the count of two.
    EXPECT_TRUE(manager->startAdapter());
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 1"));
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"INFO EventAdapterManager::startAdapter Event Adpater now in state STARTED!"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"INFO EventAdapterManager::stopAdapter Event Adpater now in state STOPPED!"), 2);
}

TEST_F(EventAdapterManagerTest, WatchJobWaitsForStartWhileStoppedAndRefusesAKnownId)
{
    // While stopped, watchJob only lists the job and answers true; its watch is made by the later
    // startAdapter.
    EXPECT_TRUE(manager->watchJob(makeJob(4, L"/c/four")));
    EXPECT_THAT(journal.calls, IsEmpty());
    // This has the same id as the listed job 4, so it is refused even with a path on another
    // drive, and /d never gets a watcher.
    EXPECT_FALSE(manager->watchJob(makeJob(4, L"/d/elsewhere")));
    EXPECT_TRUE(manager->startAdapter());
    EXPECT_TRUE(manager->watchJob(makeJob(5, L"/c/five")));
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 4", "/c: watch 5"));
    EXPECT_THAT(journal.roots, ElementsAre(L"/c"));
}

TEST_F(EventAdapterManagerTest, WatchJobWhileStartedAnswersWhetherTheWatchStarted)
{
    manager->startAdapter();
    journal.failingJobs = {9};
    EXPECT_FALSE(manager->watchJob(makeJob(9, L"/c/nine")));
    // The job stays listed: a later start tries it again.
    EXPECT_FALSE(manager->watchJob(makeJob(9, L"/c/nine")));
}

TEST_F(EventAdapterManagerTest, UnwatchedJobIsGoneFromLaterStarts)
{
    manager->setJobsAndStart({makeJob(1, L"/c/a"), makeJob(2, L"/c/b")});
    // Job 1 leaves the list, and unwatching the unknown id 99 leaves job 2 in place, the only job
    // the restart watches.
    manager->unWatchJob(makeJob(1, L"/c/a"));
    manager->unWatchJob(makeJob(99, L"/c/unknown"));
    manager->stopAdapter();
    journal.calls.clear();
    manager->startAdapter();
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 2"));
}

TEST_F(EventAdapterManagerTest, PauseSurvivesStoppingAndStartingTheAdapter)
{
    manager->setJobsAndStart({makeJob(1, L"/c/a"), makeJob(2, L"/d/b")});
    // The pause is kept on the job, so each restart passes it as 'watch 2 paused' until
    // resumeJobWatch clears it. Id 3 has no job, so both calls answer false.
    EXPECT_TRUE(manager->pauseJobWatch(2));
    EXPECT_FALSE(manager->pauseJobWatch(3));
    EXPECT_FALSE(manager->resumeJobWatch(3));
    manager->stopAdapter();
    journal.calls.clear();
    manager->startAdapter();
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 1", "/d: watch 2 paused"));

    EXPECT_TRUE(manager->resumeJobWatch(2));
    manager->stopAdapter();
    journal.calls.clear();
    manager->startAdapter();
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 1", "/d: watch 2"));
}

TEST_F(EventAdapterManagerTest, IgnoringGoesToTheWatcherOfTheLowestJobThatHoldsThePath)
{
    // Jobs 3 (/c/a) and 5 (/c/a/b) both hold /c/a/b/file.txt, and one ignore reaches /c. /d/x, job
    // 8's own path, is forwarded. /e/nowhere is in no job, and /c/ab only shares a string prefix
    // with /c/a.
    manager->setJobsAndStart({makeJob(5, L"/c/a/b"), makeJob(3, L"/c/a"), makeJob(8, L"/d/x")});
    journal.calls.clear();
    manager->startIgnoring(L"/c/a/b/file.txt");
    manager->stopIgnoring(L"/d/x");
    manager->startIgnoring(L"/e/nowhere");
    manager->startIgnoring(L"/c/ab");
    EXPECT_THAT(journal.calls, ElementsAre("/c: ignore /c/a/b/file.txt", "/d: unignore /d/x"));
}

} // namespace

namespace {

// Any client of the session bus may call these: none of them may silence a job.
TEST_F(EventAdapterManagerTest, HostileWatchAndIgnoreCallsAreRefusedAndTheJobsStayWatched)
{
    // Job 2's path climbs out with '..', and the journal below holds no watch 2, while the manager
    // still reports itself started.
    manager->setJobsAndStart({makeJob(1, L"/c/home/ann/docs"), makeJob(2, L"/c/home/ann/docs/../..")});
    const std::wstring hostileJobs[] = {L"/c/home/ann/docs/../..", L"/c/home/ann/./docs", L"/c/home//ann",
                                        L"/c/home/ann/docs/..", L"c/relative", L""};
    // Each path is refused: it has a '.' or '..' segment, an empty segment from '//', no leading
    // slash, or no text at all.
    for (const auto& path : hostileJobs)
        EXPECT_FALSE(manager->watchJob(makeJob(20, path))) << path;
    // The job folder itself, its parents, the root and malformed paths are all refused. Only a
    // plain path strictly below a tracked folder, like the call after this loop, is forwarded.
    const std::wstring hostileIgnores[] = {L"/c/home/ann/docs", L"/c/home/ann", L"/c", L"/",
                                           L"/c/home/ann/docs/sub/..", L"/c/home/ann/docs/./sub",
                                           L"/c/home/ann/docs//sub", L"docs/sub", L""};
    for (const auto& path : hostileIgnores)
        manager->startIgnoring(path);
    manager->startIgnoring(L"/c/home/ann/docs/sub");
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 1", "/c: ignore /c/home/ann/docs/sub"));
    EXPECT_TRUE(manager->isAdapterStarted());
    EXPECT_TRUE(logHas(L"ERROR EventAdapterManager::watchJob Job 20 is not watched: its path "
                       L"\"/c/home/ann/docs/../..\" is not an absolute path without \".\" or \"..\""));
    EXPECT_TRUE(logHas(L"ERROR EventAdapterManager::startIgnoring Not ignoring \"/c/home/ann\": it is not an "
                       L"absolute path without \".\" or \"..\" inside a tracked folder"));
}

} // namespace
