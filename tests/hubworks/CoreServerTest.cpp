/*
 * Tests the core server end to end, with a fake Watchpost, a fresh test environment and the real
 * Subversion tools. The fixture builds a CoreServer on a configuration file in the test's data
 * home before each body runs. Tests create a repository, track folders, report file events by
 * calling the notify methods directly and then waitForEvents. They judge the result through svn
 * commands on the repository, the stored configuration, the process log's ERROR lines and a
 * RecordingTrouble sink. A restart is modelled by resetting the server pointer and constructing a
 * new server on the same configuration file.
 */
#include "FakeWatchpost.h"
#include "FolderComparison.h"
#include "LockedWorkingCopy.h"
#include "../zbcommon/ProcessLog.h"
#include "hubworks/CoreServer.h"
#include "hubworks/FolderPath.h"
#include "hubworks/StagingFolder.h"

#include "RunProgram.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

// Converts through the path's narrow text as UTF-8, so the server gets the same path text the svn
// commands below are given.
std::wstring wideServerPath(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

// Members are initialized before the constructor body runs, so the environment and every path
// below exist by the time the server is built. The configuration file therefore exists when any
// test body starts.
class CoreServerTest : public ::testing::Test {
protected:
    CoreServerTest()
    {
        PathUtil::forgetCachedPaths();
        fs::create_directories(folder);
        // The server gets no repository here; each test creates or names one itself, and tests
        // that restart replace this pointer.
        server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
    }

    // Reads the file from disk afresh on each call, so a check sees what the server wrote and not
    // its in-memory state. A failed load fails the test but still returns the empty configuration.
    ZBConfiguration storedConfiguration() const
    {
        ZBConfiguration configuration;
        EXPECT_TRUE(configuration.load(wideServerPath(configFile)));
        return configuration;
    }
    std::vector<TrackingJob> storedJobs() const
    {
        std::vector<TrackingJob> jobs;
        storedConfiguration().getTrackingJobs(jobs);
        return jobs;
    }
    // Uses default TrackingOptions, which the tests treat as the folder alone; tests that need
    // subfolders call createTrackingJob themselves. The id stays 0 when the call fails without
    // setting it, and the server's message is printed.
    std::int32_t startTracking(const fs::path& path)
    {
        std::int32_t id = 0;
        const ErrorResult result = server->createTrackingJob(wideServerPath(path), TrackingOptions(), id);
        EXPECT_EQ(result.code, 0) << StringUtil::convertToUTF8(result.message);
        return id;
    }
    // "--non-interactive" always goes right after "svn", so no command can wait for a prompt. The
    // output comes back as text and is compared verbatim, trailing newline included.
    std::string svn(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"svn", "--non-interactive"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return chxtest::runProgramOrThrow(command);
    }
    std::string url(const fs::path& path) const { return "file://" + repository.string() + path.string(); }
    // Recording goes on: a file made now is recorded.
    void expectRecordedWhenMade(const fs::path& file)
    {
        // The content written here is what the svn cat below expects back, so a stale earlier
        // content would fail the check.
        TestEnvironment::writeFile(file, "later\n");
        server->notifyCreated(wideServerPath(file), false);
        server->waitForEvents();
        EXPECT_EQ(svn({"cat", url(file)}), "later\n") << file;
    }

    // Declared first, so the paths below can be built from its root and data home.
    TestEnvironment environment;
    fs::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path folder = environment.root() / "docs";
    // Records each watch, unwatch, pause and resume as a string such as "watch 1"; takeCalls
    // returns them and starts a new list.
    chxtest::FakeWatchpost watchpost;
    // Reset and rebuilt by tests that model a restart or a kill.
    std::unique_ptr<CoreServer> server;
};

TEST_F(CoreServerTest, RepositoryIsCreatedOnceAndKeptInTheConfigurationFile)
{
    EXPECT_TRUE(fs::exists(configFile));
    // Before any repository exists, the question whether a folder may be tracked is answered with
    // ResultNoRepository.
    EXPECT_EQ(server->createTrackingJobPossible(wideServerPath(folder)).code, ResultNoRepository);

    // A new repository must have its on-disk layout, its "format" file and "hooks" folder, and be
    // stored in the configuration.
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    EXPECT_TRUE(fs::exists(repository / "format"));
    EXPECT_TRUE(fs::is_directory(repository / "hooks"));
    EXPECT_EQ(storedConfiguration().getRepositoryPath(), wideServerPath(repository));
    EXPECT_EQ(server->getRepositoryPath(), wideServerPath(repository));

    // An existing repository is taken as it is; other folders must be new or empty.
    EXPECT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(environment.root() / "full/x", "x");
    // A folder that holds a file is refused, as is a path under a plain file and a relative path;
    // the stored repository stays the first one.
    EXPECT_FALSE(server->createNewRepository(wideServerPath(environment.root() / "full")));
    TestEnvironment::writeFile(environment.root() / "afile", "x");
    EXPECT_FALSE(server->createNewRepository(wideServerPath(environment.root() / "afile/repository")));
    EXPECT_FALSE(server->createNewRepository(L"relative/repository"));
    EXPECT_EQ(storedConfiguration().getRepositoryPath(), wideServerPath(repository));
}

// The configuration names the repository before it is created (a first start): that is no
// fault. A repository that is there but cannot be opened is one, and so is one missing while
// folders are tracked in it (a disk not mounted).
TEST_F(CoreServerTest, OnlyARepositoryThatShouldBeThereAndCannotBeOpenedIsAnError)
{
    // One start of the server: what is on disk before it, whether a job is configured, and whether
    // the log must say the repository cannot be opened.
    struct Case {
        const char* situation;
        std::function<void()> prepare;
        bool tracked;
        bool error;
    };
    const std::vector<Case> cases{
        {"no folder yet", [] {}, false, false},
        {"an empty folder", [&] { fs::create_directories(repository); }, false, false},
        {"a folder holding something else", [&] { TestEnvironment::writeFile(repository / "notes.txt", "x"); }, false,
         true},
        {"no folder while a folder is tracked", [] {}, true, true},
    };
    // Each case starts from no server and no repository folder, writes a configuration naming the
    // repository, prepares the disk, then starts a server.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.situation);
        // The previous server must be gone before its repository folder is removed and its
        // configuration file overwritten.
        server.reset();
        fs::remove_all(repository);
        ZBConfiguration configuration;
        configuration.setRepositoryPath(wideServerPath(repository));
        if (each.tracked) {
            TrackingJob job(1);
            job.setPath(FileLocation(wideServerPath(folder)));
            configuration.addTrackingJob(job);
        }
        ASSERT_TRUE(configuration.save(wideServerPath(configFile)));
        each.prepare();
        // Made just before the start, so its errors cover only this start.
        chxtest::ProcessLog log(environment);
        server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
        const auto errors = log.errors();
        // Only the exact wording naming this repository counts; other ERROR lines are checked
        // separately below.
        const bool cannotBeOpened = std::any_of(errors.begin(), errors.end(), [&](const std::wstring& line) {
            return line.find(L"The repository " + wideServerPath(repository) + L" cannot be opened") != std::wstring::npos;
        });
        EXPECT_EQ(cannotBeOpened, each.error) << ::testing::PrintToString(errors);
        // A first start is no fault: the log must stay empty and the named path must still be
        // accepted as a new repository.
        if (!each.error) {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
            EXPECT_TRUE(server->createNewRepository(wideServerPath(repository)));
        }
    }
}

TEST_F(CoreServerTest, ADamagedConfigurationFileIsLeftAlone)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    server.reset();
    // Unparseable XML; the server is started on it to check that it neither rewrites nor
    // overwrites it.
    TestEnvironment::writeFile(configFile, "<zb><general>broken");
    server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);

    std::int32_t id = 0;
    // Every change that would have to be stored fails or does nothing, and the file keeps its
    // broken bytes exactly.
    EXPECT_NE(server->createTrackingJob(wideServerPath(folder), TrackingOptions(), id).code, 0);
    server->setTaggedOnlyDefault(true);
    EXPECT_FALSE(server->pauseTrackingJob(1));
    EXPECT_EQ(TestEnvironment::readFile(configFile), "<zb><general>broken");
    // The failed job start must not have made a working copy in the folder either.
    EXPECT_FALSE(fs::exists(folder / ".svn"));
}

TEST_F(CoreServerTest, PreferencesAreStoredInTheConfigurationFile)
{
    // The second argument is stored and read back as the pair's second member.
    server->setShowSystemTrayIcon(false, 1);
    server->setTaggedOnlyDefault(true);
    TrackingOptions options;
    options.getFilterList().setTrackRecursively(true);
    server->setDefaultTrackingOptions(options);

    EXPECT_EQ(server->getShowSystemTrayIcon(), std::make_pair(false, 1));
    EXPECT_TRUE(server->getTaggedOnlyDefault());
    EXPECT_TRUE(server->getDefaultTrackingOptions().getFilterList().isTrackRecursively());
    // Read from disk, so each preference must have been written, not only kept in memory.
    const ZBConfiguration stored = storedConfiguration();
    EXPECT_FALSE(stored.isTrayIconEnabled());
    EXPECT_TRUE(stored.isShowTaggedOnly());
    EXPECT_TRUE(stored.getDefaultOptions().getFilterList().isTrackRecursively());
}

TEST_F(CoreServerTest, WhereAJobMayStart)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(environment.root() / "plain.txt", "x");
    fs::create_directories(folder / "inner");
    fs::create_directories(environment.root() / "outer/inside");
    fs::create_directories(repository / "db/sub");
    // Tracking outer/inside makes it already tracked and its parent "outer" a place no job may
    // start.
    startTracking(environment.root() / "outer/inside");
    // The user's own checkout of another repository, and folders in it.
    const fs::path checkout = environment.root() / "TeamWork";
    // A real checkout of another repository, to check that it and the folders below it are
    // refused.
    chxtest::runProgramOrThrow({"svnadmin", "create", (environment.root() / "team-repo").string()});
    svn({"checkout", "-q", "file://" + (environment.root() / "team-repo").string(), checkout.string()});
    fs::create_directories(checkout / "docs/deeper");

    // Each path with the code createTrackingJobPossible must answer; only ResultDone comes with an
    // empty message.
    const struct {
        fs::path path;
        std::int32_t code;
    } cases[] = {
        {folder, ResultDone},
        {environment.root() / "missing", ResultNoFolder},
        {environment.root() / "plain.txt", ResultNoFolder},
        {environment.root() / "outer/inside", ResultAlreadyTracked},
        {environment.root() / "outer", ResultNotAllowedThere},
        {repository / "db/sub", ResultNotAllowedThere},
        {checkout, ResultNotAllowedThere},
        {checkout / "docs", ResultNotAllowedThere},
        {checkout / "docs/deeper", ResultNotAllowedThere},
    };
    // Made before the questions, so the check below covers every one of them.
    chxtest::ProcessLog log(environment);
    for (const auto& example : cases) {
        const ErrorResult result = server->createTrackingJobPossible(wideServerPath(example.path));
        EXPECT_EQ(result.code, example.code) << example.path;
        EXPECT_EQ(result.message.empty(), example.code == ResultDone) << example.path;
        // Folders below the checkout must name it in their message; the checkout itself is refused
        // too but is not checked for that wording.
        if (isSameOrBelow(example.path.string(), checkout.string()) && example.path != checkout) {
            EXPECT_NE(result.message.find(L"lies in " + wideServerPath(checkout) + L", a working copy of another "
                                                                                    L"repository"),
                      std::wstring::npos)
                << StringUtil::convertToUTF8(result.message);
        }
    }
    // The question is answered (a file manager's menu asks it for every folder): nothing failed.
    EXPECT_TRUE(log.errors().empty());
    // Unlike the question, a real attempt on a missing folder fails with the same code, leaves the
    // id 0, stores no job and logs exactly one error.
    std::int32_t id = 0;
    EXPECT_EQ(server->createTrackingJob(wideServerPath(environment.root() / "missing"), TrackingOptions(), id).code,
              ResultNoFolder);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(storedJobs().size(), 1u);
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(CoreServerTest, AFailedStartOfTrackingLeavesTheFolderAsItWas)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    // The repository refuses the first recording of the folder's items.
    const fs::path hook = repository / "hooks/pre-commit";
    // The hook reads the pending commit's log message and refuses it when it starts with
    // "2:added", the message the server gives additions; every other commit passes.
    TestEnvironment::writeFile(hook, "#!/bin/sh\nsvnlook log -t \"$2\" \"$1\" | grep -q '^2:added' && exit 1\nexit 0\n");
    // Owner read, write and execute, so Subversion can run the hook.
    fs::permissions(hook, fs::perms::owner_all);

    std::int32_t id = 0;
    EXPECT_EQ(server->createTrackingJob(wideServerPath(folder), TrackingOptions(), id).code, ResultFailed);
    // The failed start must leave no working copy behind and the user's file untouched.
    EXPECT_FALSE(fs::exists(folder / ".svn"));
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "a\n");

    fs::remove(hook);
    // The same folder can be tracked once the hook is gone, and its file is then in the
    // repository.
    EXPECT_EQ(server->createTrackingJob(wideServerPath(folder), TrackingOptions(), id).code, ResultDone);
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a\n");
}

TEST_F(CoreServerTest, JobLifecycleIsMirroredInTheConfigurationFile)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    fs::create_directories(environment.root() / "second");

    const std::int32_t first = startTracking(folder);
    const std::int32_t second = startTracking(environment.root() / "second");
    // Ids are given in order from 1.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "alpha\n");
    ASSERT_EQ(storedJobs().size(), 2u);
    // Each new job is watched by Watchpost under its id.
    EXPECT_EQ(watchpost.takeCalls(), (std::vector<std::string>{"watch 1", "watch 2"}));

    // A folder that went missing comes back from the repository. (Before the pause: a resume
    // rescans the folder on the worker, and a folder deleted meanwhile has its files recorded
    // as deleted.)
    fs::remove_all(folder);
    // The whole folder was deleted; the restore brings the file back with its recorded content,
    // and unwatches and rewatches the job around it.
    EXPECT_TRUE(server->restoreTrackingJob(server->getTrackingJob(first)));
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "alpha\n");
    // An id no job has cannot be restored.
    EXPECT_FALSE(server->restoreTrackingJob(TrackingJob(77)));
    EXPECT_EQ(watchpost.takeCalls(), (std::vector<std::string>{"unwatch 1", "watch 1"}));

    EXPECT_TRUE(server->pauseTrackingJob(first));
    EXPECT_TRUE(storedJobs()[0].isPaused());
    // With two jobs of which one is paused the answer is (1, 1).
    EXPECT_EQ(server->getNumberTrackingJobs(), std::make_pair(1, 1));
    // A file's job and the folder's own job are found by path; paths outside every job and unknown
    // ids give a job with id 0.
    EXPECT_EQ(server->getTrackingForJob(wideServerPath(folder / "a.txt")).getId(), first);
    EXPECT_EQ(server->getTrackingJobByPath(wideServerPath(folder / "a.txt")).getId(), first);
    EXPECT_EQ(server->getTrackingJobByPath(wideServerPath(folder)).getId(), first);
    EXPECT_EQ(server->getTrackingJobByPath(L"/elsewhere").getId(), 0);
    EXPECT_EQ(server->getTrackingForJob(L"/elsewhere").getId(), 0);
    EXPECT_EQ(server->getTrackingJob(77).getId(), 0);

    EXPECT_TRUE(server->resumeTrackingJob(first));
    EXPECT_TRUE(storedJobs()[0].isActive());
    EXPECT_FALSE(server->pauseTrackingJob(77));
    // Pause and resume reach Watchpost too; the failed pause of id 77 adds no call.
    EXPECT_EQ(watchpost.takeCalls(), (std::vector<std::string>{"pause 1", "resume 1"}));

    // Stopping a job removes its working copy but keeps the user's files; a second stop of the
    // same id reports false.
    EXPECT_EQ(server->stopDeleteTrackingJob(first).second.code, 0);
    EXPECT_FALSE(server->stopDeleteTrackingJob(first).first);
    ASSERT_EQ(storedJobs().size(), 1u);
    EXPECT_EQ(storedJobs()[0].getId(), second);
    EXPECT_FALSE(fs::exists(folder / ".svn"));
    EXPECT_TRUE(fs::exists(folder / "a.txt"));

    // Ids are never given twice.
    fs::create_directories(environment.root() / "third");
    // Job 1 is gone, yet the next id is 3, and the configuration keeps 3 as the last id given.
    EXPECT_EQ(startTracking(environment.root() / "third"), 3);
    EXPECT_EQ(storedConfiguration().getLastId(), 3);
}

TEST_F(CoreServerTest, ReportedEventsBecomeRevisionsInOrder)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    startTracking(folder);
    // The folder's newest revision before the events, so the first event's revision can be checked
    // as the very next one.
    const long start = server->getRevisionInfo(wideServerPath(folder), 1)->front().revision;

    TestEnvironment::writeFile(folder / "a.txt", "1\n");
    server->notifyCreated(wideServerPath(folder / "a.txt"), false);
    server->waitForEvents();
    TestEnvironment::writeFile(folder / "a.txt", "2\n");
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();
    fs::rename(folder / "a.txt", folder / "b.txt");
    server->notifyRenamed(wideServerPath(folder / "b.txt"), wideServerPath(folder / "a.txt"));
    // A path outside every job and a relative path must be dropped without a revision in this
    // folder.
    server->notifyChanged(L"/outside/every/job.txt");
    server->notifyChanged(L"relative.txt");
    server->waitForEvents();

    // Newest first: the move, the change, then the creation, with the messages "4:moved",
    // "1:modified" and "2:added".
    const std::vector<LogRevision> revisions = *server->getAllDirectoryRevisions(wideServerPath(folder));
    ASSERT_GE(revisions.size(), 3u);
    EXPECT_EQ(revisions[0].message, "4:moved");
    EXPECT_EQ(revisions[1].message, "1:modified");
    EXPECT_EQ(revisions[2].message, "2:added");
    // The creation made the first revision after the start; nothing else was committed between.
    EXPECT_EQ(revisions[2].revision, start + 1);
    EXPECT_EQ(svn({"cat", url(folder / "b.txt")}), "2\n");

    fs::remove(folder / "b.txt");
    server->notifyDeleted(wideServerPath(folder / "b.txt"));
    server->waitForEvents();
    // A deletion is recorded as "3:deleted" on the folder, and the deleted item itself has no
    // history to answer with.
    EXPECT_EQ(server->getRevisionInfo(wideServerPath(folder), 1)->front().message, "3:deleted");
    EXPECT_FALSE(server->getRevisionInfo(wideServerPath(folder / "b.txt"), 1).has_value());
}

TEST_F(CoreServerTest, EventsRecordedLateStillLeaveTheRepositoryMatchingTheDisk)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    startTracking(folder);
    // The whole burst happens before the first report is recorded.
    TestEnvironment::writeFile(folder / "a.txt", "1\n");
    TestEnvironment::writeFile(folder / "a.txt", "2\n");
    fs::rename(folder / "a.txt", folder / "b.txt");
    TestEnvironment::writeFile(folder / "gone.txt", "x\n");
    fs::remove(folder / "gone.txt");
    server->notifyCreated(wideServerPath(folder / "a.txt"), false);
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->notifyRenamed(wideServerPath(folder / "b.txt"), wideServerPath(folder / "a.txt"));
    server->notifyCreated(wideServerPath(folder / "gone.txt"), false);
    server->notifyDeleted(wideServerPath(folder / "gone.txt"));
    server->waitForEvents();

    // The repository must end as the disk is: only b.txt, holding "2", and nothing of gone.txt.
    EXPECT_EQ(svn({"ls", url(folder)}), "b.txt\n");
    EXPECT_EQ(svn({"cat", url(folder / "b.txt")}), "2\n");
    EXPECT_TRUE(server->isInSync(wideServerPath(folder)).first);
}

TEST_F(CoreServerTest, PausedJobRecordsItsChangesWhenResumed)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    const std::int32_t id = startTracking(folder);
    server->pauseTrackingJob(id);
    TestEnvironment::writeFile(folder / "while-paused.txt", "x\n");
    server->notifyCreated(wideServerPath(folder / "while-paused.txt"), false);
    server->waitForEvents();
    // The event is taken while paused but nothing is recorded.
    EXPECT_EQ(server->getRevisionInfo(wideServerPath(folder / "while-paused.txt"), 1), std::nullopt);

    server->resumeTrackingJob(id);
    // Resuming records what changed while paused, although no new event is reported.
    server->waitForEvents();
    EXPECT_EQ(svn({"cat", url(folder / "while-paused.txt")}), "x\n");
}

TEST_F(CoreServerTest, AChangeReportedOnTheJobFolderBringsTheWholeJobUpToDate)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "kept.txt", "old\n");
    TestEnvironment::writeFile(folder / "gone.txt", "doomed\n");
    // Recursive, so a new subfolder's file is expected in the repository as well.
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    std::int32_t id = 0;
    ASSERT_EQ(server->createTrackingJob(wideServerPath(folder), recursive, id).code, 0);

    // Changes no event reported (the watcher missed them): creations, a change, a deletion,
    // a new folder. Changed, created or renamed-to on the job folder each ask for them.
    const std::function<void()> requests[] = {
        [&] { server->notifyChanged(wideServerPath(folder)); },
        [&] { server->notifyCreated(wideServerPath(folder), false); },
        [&] { server->notifyRenamed(wideServerPath(folder), wideServerPath(environment.root() / "elsewhere")); },
    };
    // Each round makes a new file, a new subfolder with a file and a change to kept.txt, all
    // unreported, then sends one request.
    int round = 0;
    for (const auto& request : requests) {
        const std::string name = "missed-" + std::to_string(++round);
        TestEnvironment::writeFile(folder / (name + ".txt"), name + "\n");
        TestEnvironment::writeFile(folder / name / "inner.txt", "inner\n");
        TestEnvironment::writeFile(folder / "kept.txt", name + "\n");
        request();
        server->waitForEvents();
        EXPECT_EQ(svn({"cat", url(folder / (name + ".txt"))}), name + "\n") << round;
        EXPECT_EQ(svn({"cat", url(folder / name / "inner.txt")}), "inner\n") << round;
        EXPECT_EQ(svn({"cat", url(folder / "kept.txt")}), name + "\n") << round;
    }
    fs::remove(folder / "gone.txt");
    server->notifyChanged(wideServerPath(folder));
    server->waitForEvents();
    // svn ls lists names sorted with a slash after folders; gone.txt is missing, so the catch-up
    // also records deletions.
    EXPECT_EQ(svn({"ls", url(folder)}), "kept.txt\nmissed-1/\nmissed-1.txt\nmissed-2/\nmissed-2.txt\nmissed-3/\nmissed-3.txt\n");

    // The job folder's own deletion asks for nothing.
    TestEnvironment::writeFile(folder / "unasked.txt", "x\n");
    // A deletion of the job folder itself triggers no catch-up, so the unreported file stays
    // unrecorded.
    server->notifyDeleted(wideServerPath(folder));
    server->waitForEvents();
    EXPECT_FALSE(server->getRevisionInfo(wideServerPath(folder / "unasked.txt"), 1).has_value());
}

TEST_F(CoreServerTest, WatchpostBackBringsEveryActiveJobUpToDate)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    const fs::path second = environment.root() / "second";
    const fs::path paused = environment.root() / "paused";
    fs::create_directories(second);
    fs::create_directories(paused);
    startTracking(folder);
    startTracking(second);
    // The third job is paused at once, so it never records anything during this test.
    server->pauseTrackingJob(startTracking(paused));

    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    TestEnvironment::writeFile(second / "b.txt", "b\n");
    TestEnvironment::writeFile(paused / "c.txt", "c\n");
    // Paused: ignored until the job resumes, like its events.
    server->notifyChanged(wideServerPath(paused));
    // Watchpost coming back makes the server catch up every active job without any event.
    watchpost.comeBack();
    server->waitForEvents();

    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a\n");
    EXPECT_EQ(svn({"cat", url(second / "b.txt")}), "b\n");
    EXPECT_FALSE(server->getRevisionInfo(wideServerPath(paused / "c.txt"), 1).has_value());
}

TEST_F(CoreServerTest, AChangeWhileAJobIsWatchedAgainIsRecordedOnceTheNewWatchStands)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "other.txt", "other\n");
    const std::int32_t id = startTracking(folder);
    // Captured by reference, so the hook writes the file named in the current round.
    std::string made;
    // The fake runs this between an unwatch and the next watch, so the file is made while no event
    // could be reported; it is recorded only if the server catches up after watching again.
    watchpost.whileUnwatched = [&] { TestEnvironment::writeFile(folder / made, made + "\n"); };

    const struct {
        std::string name;
        std::function<void()> operation;
    } rewatches[] = {
        {"during-restore.txt", [&] { EXPECT_TRUE(server->restoreTrackingJob(server->getTrackingJob(id))); }},
        {"during-options.txt", [&] { EXPECT_EQ(server->setTrackingOptions(server->getTrackingJob(id)).code, 0); }},
        {"during-move.txt",
         [&] { EXPECT_EQ(server->migrateRepository(wideServerPath(environment.root() / "moved/repository")).code, 0); }},
        {"during-exclude.txt", [&] { EXPECT_EQ(server->excludeFromTracking(wideServerPath(folder / "other.txt")).code, 0); }},
        {"during-include.txt", [&] { EXPECT_EQ(server->includeToTracking(wideServerPath(folder / "other.txt")).code, 0); }},
    };
    // Each operation rewatches the job; the file made meanwhile must then have a history.
    for (const auto& rewatch : rewatches) {
        made = rewatch.name;
        rewatch.operation();
        server->waitForEvents();
        const std::optional<std::vector<LogRevision>> history = server->getRevisionInfo(wideServerPath(folder / made), 1);
        EXPECT_TRUE(history && !history->empty()) << made;
    }
    // The move happened in the third round, so the moved repository holds every file, those from
    // earlier rounds included.
    EXPECT_EQ(svn({"ls", "file://" + (environment.root() / "moved/repository").string() + folder.string()}),
              "during-exclude.txt\nduring-include.txt\nduring-move.txt\nduring-options.txt\nduring-restore.txt\n"
              "other.txt\n");
}

TEST_F(CoreServerTest, ExcludeAndIncludeChangeTheJobRules)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "keep.txt", "k\n");
    TestEnvironment::writeFile(folder / "drop.txt", "d\n");
    const std::int32_t id = startTracking(folder);

    EXPECT_EQ(server->excludeFromTracking(wideServerPath(folder / "drop.txt")).code, 0);
    // The rule is changed both in the running job and in the stored configuration.
    EXPECT_FALSE(server->getTrackingJob(id).isTracked(FileLocation(wideServerPath(folder / "drop.txt"))));
    EXPECT_FALSE(storedJobs()[0].isTracked(FileLocation(wideServerPath(folder / "drop.txt"))));
    EXPECT_TRUE(fs::exists(folder / "drop.txt"));
    // The excluded file leaves the newest revision but stays on disk.
    EXPECT_EQ(svn({"ls", url(folder)}), "keep.txt\n");

    EXPECT_EQ(server->includeToTracking(wideServerPath(folder / "drop.txt")).code, 0);
    EXPECT_TRUE(storedJobs()[0].isTracked(FileLocation(wideServerPath(folder / "drop.txt"))));
    EXPECT_EQ(svn({"ls", url(folder)}), "drop.txt\nkeep.txt\n");
    // Including the item back leaves every other file tracked as before.
    EXPECT_TRUE(storedJobs()[0].isTracked(FileLocation(wideServerPath(folder / "new.txt"))));

    TestEnvironment::writeFile(folder / ".hidden", "h\n");
    // Including a hidden file is refused; so is excluding a path no job holds, with
    // ResultNotTracked, and excluding the job folder itself.
    EXPECT_NE(server->includeToTracking(wideServerPath(folder / ".hidden")).code, 0);
    EXPECT_EQ(server->excludeFromTracking(L"/not/tracked").code, ResultNotTracked);
    EXPECT_NE(server->excludeFromTracking(wideServerPath(folder)).code, 0);
}

TEST_F(CoreServerTest, HistoryAnswersForAnItem)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "first\n");
    startTracking(folder);
    // The revision that recorded "first", used below to view and restore that content.
    const long first = server->getRevisionInfo(wideServerPath(folder / "a.txt"), 1)->front().revision;
    TestEnvironment::writeFile(folder / "a.txt", "second\n");
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();

    const ObjectAnswer object = server->getTrackedObject(wideServerPath(folder / "a.txt"));
    EXPECT_EQ(object.path, wideServerPath(folder / "a.txt"));
    // The companion path is the item's repository URL.
    EXPECT_EQ(object.companionPath, StringUtil::convertFromUTF8(url(folder / "a.txt")));
    ASSERT_TRUE(object.newest);
    EXPECT_EQ(object.newest->message, "1:modified");
    EXPECT_TRUE(server->getTrackedObject(L"/not/tracked").path.empty());

    // Returns the path of a file holding the item as at that revision; a revision that does not
    // exist gives an empty path.
    const std::wstring viewed = server->view(wideServerPath(folder / "a.txt"), static_cast<std::int32_t>(first));
    ASSERT_FALSE(viewed.empty());
    EXPECT_EQ(TestEnvironment::readFile(StringUtil::convertToUTF8(viewed)), "first\n");
    EXPECT_TRUE(server->view(wideServerPath(folder / "a.txt"), 9999).empty());

    const fs::path target = environment.tempDir() / "exported.txt";
    // Exporting by the newest revision's date gives the current content.
    EXPECT_TRUE(server->exportByRevisionDate(wideServerPath(folder / "a.txt"), object.newest->date, wideServerPath(target)));
    EXPECT_EQ(TestEnvironment::readFile(target), "second\n");

    EXPECT_TRUE(server->addTag(wideServerPath(folder / "a.txt"), L"release"));
    const std::vector<TagRecord> tags = *server->getTags(wideServerPath(folder / "a.txt"));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "release");
    // The tag names the revision just before the file's newest one, for example tag at 5 while the
    // newest is 6.
    EXPECT_EQ(tags[0].revision + 1, server->getRevisionInfo(wideServerPath(folder / "a.txt"), 1)->front().revision);

    // The restored content matches the recorded revision, so the item is in sync afterwards.
    EXPECT_TRUE(server->restore(wideServerPath(folder / "a.txt"), static_cast<std::int32_t>(first)).first);
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "first\n");
    EXPECT_TRUE(server->isInSync(wideServerPath(folder / "a.txt")).first);
    // The answer is about the item at that revision: the file is no folder, the job folder is one.
    EXPECT_FALSE(server->isDirectory(wideServerPath(folder / "a.txt"), static_cast<std::int32_t>(first)));
    EXPECT_TRUE(server->isDirectory(wideServerPath(folder), static_cast<std::int32_t>(first)));
}

TEST_F(CoreServerTest, RepositoryMovesOnlyToAnEmptyOrNewFolder)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "1\n");
    startTracking(folder);
    // Clears the watch calls made by startTracking, so the check after the move sees only its own.
    watchpost.takeCalls();

    TestEnvironment::writeFile(environment.root() / "occupied/file", "x");
    // Refused with the same code: a folder with content, the current repository, a folder inside a
    // tracked one, and an empty path; the repository is left as it was.
    EXPECT_EQ(server->migrateRepository(wideServerPath(environment.root() / "occupied")).code, ResultChooseAnotherFolder);
    EXPECT_EQ(server->migrateRepository(wideServerPath(repository)).code, ResultChooseAnotherFolder);
    EXPECT_EQ(server->migrateRepository(wideServerPath(folder / "inside")).code, ResultChooseAnotherFolder);
    EXPECT_EQ(server->migrateRepository(L"").code, ResultChooseAnotherFolder);
    EXPECT_TRUE(fs::exists(repository / "format"));

    const fs::path moved = environment.root() / "new-place/repository";
    const ErrorResult result = server->migrateRepository(wideServerPath(moved));
    ASSERT_EQ(result.code, 0) << StringUtil::convertToUTF8(result.message);
    // A successful move removes the old folder, stores the new path and rewatches the job.
    EXPECT_FALSE(fs::exists(repository));
    EXPECT_TRUE(fs::exists(moved / "format"));
    EXPECT_EQ(storedConfiguration().getRepositoryPath(), wideServerPath(moved));
    EXPECT_EQ(watchpost.takeCalls(), (std::vector<std::string>{"unwatch 1", "watch 1"}));

    TestEnvironment::writeFile(folder / "a.txt", "2\n");
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();
    // Recording goes on into the moved repository.
    EXPECT_EQ(svn({"cat", "file://" + moved.string() + (folder / "a.txt").string()}), "2\n");
}

// Each step of a move failing in turn: until the configuration is switched the old repository
// stays the configured one and whole; once it is switched the new one is, and complete.
TEST_F(CoreServerTest, ARepositoryMoveThatFailsOnTheWayLeavesOneCompleteRepositoryConfigured)
{
    // Which step fails, and whether the configuration must end on the new repository.
    struct Case {
        const char* failingStep;
        bool moved;
    };
    // Copy and relocate fail before the switch, so the old repository stays configured; remove
    // fails after it, so the new one is configured and the old one is left.
    const Case cases[] = {{"copy", false}, {"relocate", false}, {"remove", true}};
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "1\n");
    TestEnvironment::writeFile(environment.root() / "second/b.txt", "b\n");
    startTracking(folder);
    startTracking(environment.root() / "second");
    // Follows the configured repository across rounds, since the "remove" round really moves it.
    fs::path current = repository;

    for (const Case& test : cases) {
        SCOPED_TRACE(test.failingStep);
        // Each round starts from the standard steps, so only one step fails in it.
        RepositoryMoveSteps steps = RepositoryMoveSteps::standard();
        const auto fail = [](const char* step) { throw std::runtime_error(std::string("injected ") + step + " failure"); };
        const std::string failing = test.failingStep;
        if (failing == "copy")
            steps.copy = [&](const std::string& from, const std::string& to) {
                RepositoryMoveSteps::standard().copy(from, to);
                fail("copy");
            };
        // The second working copy fails, after the first has followed.
        int relocations = 0;
        if (failing == "relocate")
            steps.relocate = [&](WorkingCopyRecorder& recorder, const std::string& workingCopy,
                                 const std::string& fromUrl, const std::string& toUrl) {
                // The first relocation succeeds, so one working copy already points at the new
                // repository when the second fails.
                if (++relocations == 2)
                    fail("relocate");
                RepositoryMoveSteps::standard().relocate(recorder, workingCopy, fromUrl, toUrl);
            };
        if (failing == "remove")
            steps.remove = [&](const std::string& folderToRemove) {
                fs::remove(fs::path(folderToRemove) / "README.txt");
                fail("remove");
            };
        server->setRepositoryMoveSteps(steps);
        // The revision before the move, to check that later recording builds on it.
        const long before = std::stol(svn({"info", "--show-item", "revision", url(folder)}));

        const fs::path target = environment.root() / (std::string("moved-") + test.failingStep) / "repository";
        const ErrorResult result = server->migrateRepository(wideServerPath(target));
        if (test.moved) {
            EXPECT_EQ(result.code, 0);
            // The move counts as done, and its message names the old repository that was left.
            EXPECT_NE(result.message.find(wideServerPath(current)), std::wstring::npos);
            EXPECT_TRUE(fs::exists(current));
            current = target;
        } else {
            EXPECT_NE(result.code, 0);
            EXPECT_NE(result.code, ResultChooseAnotherFolder);
            // A failed move must not leave the target folder behind.
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(storedConfiguration().getRepositoryPath(), wideServerPath(current));
        EXPECT_EQ(server->getRepositoryPath(), wideServerPath(current));
        // The configured repository must be whole, whichever step failed.
        chxtest::runProgramOrThrow({"svnadmin", "verify", "--quiet", current.string()});
        const std::string root = "file://" + current.string();
        // Both working copies must point at the configured repository, including the one relocated
        // before the failure.
        for (const fs::path& workingCopy : {folder, environment.root() / "second"})
            EXPECT_EQ(svn({"info", "--show-item", "repos-root-url", workingCopy.string()}), root + "\n");

        // Recording goes on in the configured repository, on top of every earlier revision.
        TestEnvironment::writeFile(folder / "a.txt", std::string("after ") + test.failingStep + "\n");
        server->notifyChanged(wideServerPath(folder / "a.txt"));
        server->waitForEvents();
        EXPECT_EQ(svn({"cat", root + (folder / "a.txt").string()}), std::string("after ") + test.failingStep + "\n");
        // The new revision comes after every earlier one.
        EXPECT_GT(std::stol(svn({"info", "--show-item", "revision", root + folder.string()})), before);
    }
}

} // namespace

namespace {

// Notes what the server says of jobs that record nothing for now.
class TroubleNotes : public RecordingTrouble {
public:
    // The server may call this from a thread of its own, so both lists are guarded; tests poll
    // notes() through waitFor. "with a reason" is added only when both the problem and the remedy
    // are non-empty.
    void recordingStopped(const std::string& jobFolder, const TroubleText& told) override
    {
        std::lock_guard lock(mutex_);
        notes_.push_back("stopped " + jobFolder + (told.problem.empty() || told.remedy.empty() ? "" : " with a reason"));
        // Kept apart from the notes, so a test can search the problem's own wording.
        problems_.push_back(told.problem);
    }
    std::vector<std::wstring> problems() const
    {
        std::lock_guard lock(mutex_);
        return problems_;
    }
    void recordingResumed(const std::string& jobFolder) override
    {
        std::lock_guard lock(mutex_);
        notes_.push_back("resumed " + jobFolder);
    }
    std::vector<std::string> notes() const
    {
        std::lock_guard lock(mutex_);
        return notes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
    std::vector<std::wstring> problems_;
};

// A small file system of its own that can be filled; nothing where the test may not mount.
class SmallDisk {
public:
    // A 4 MiB tmpfs at `where`; mounting needs privileges the test may lack, so a failure is
    // recorded with its reason instead of failing the test.
    explicit SmallDisk(fs::path where) : where_(std::move(where))
    {
        fs::create_directories(where_);
        mounted_ = ::mount("chx-small-disk", where_.c_str(), "tmpfs", 0, "size=4m") == 0;
        if (!mounted_)
            whyNot_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        // Detached, so an open file left on the disk does not keep it from being unmounted.
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNotMounted() const { return whyNot_; }
    // Writes a file until the disk is full, then gives `left` bytes of it back.
    void fill(std::uintmax_t left = 0) const
    {
        std::FILE* filler = std::fopen((where_ / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
        const std::uintmax_t written = fs::file_size(where_ / "filler");
        fs::resize_file(where_ / "filler", written > left ? written - left : 0);
    }
    // Removing the filler frees everything it took.
    void free() const { fs::remove(where_ / "filler"); }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace

TEST_F(CoreServerTest, ARecordingThatFailsForAPassingReasonIsCaughtUpUntilItSucceeds)
{
    // A repository on a disk unplugged for a while, and on a disk that fills and frees.
    const fs::path unplugged = environment.root() / "unplugged";
    SmallDisk smallDisk(environment.root() / "small");
    // A repository location with the step that makes recording fail and the step that lets it pass
    // again.
    struct Case {
        const char* name;
        fs::path repository;
        std::function<void()> fail;
        std::function<void()> pass;
        bool onSmallDisk;
    };
    const Case cases[] = {
        {"unplugged", repository, [&] { fs::rename(repository, unplugged); }, [&] { fs::rename(unplugged, repository); },
         false},
        {"disk full", environment.root() / "small/repository", [&] { smallDisk.fill(); }, [&] { smallDisk.free(); },
         true},
    };
    for (const Case& scenario : cases) {
        // Printed and skipped with continue rather than GTEST_SKIP, so the other case still runs
        // and counts.
        if (scenario.onSmallDisk && !smallDisk.mounted()) {
            std::printf("[ skipped  ] %s: a small tmpfs cannot be mounted here (%s)\n", scenario.name,
                        smallDisk.whyNotMounted().c_str());
            continue;
        }
        const fs::path tracked = environment.root() / (std::string("job ") + scenario.name);
        fs::create_directories(tracked);
        // Each case has its own configuration file beside its job folder, so the cases share no
        // repository or job.
        server = std::make_unique<CoreServer>(wideServerPath(tracked.parent_path() / (std::string(scenario.name) + ".xml")),
                                              watchpost);
        // The server keeps a pointer to this; the server is reset at the end of the round before
        // it goes out of scope.
        TroubleNotes trouble;
        server->setRecordingTrouble(&trouble);
        // Short retry times, so the catch-up succeeds within waitFor's limit once the cause
        // passes.
        server->setCatchUpRetry({std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
        ASSERT_TRUE(server->createNewRepository(wideServerPath(scenario.repository))) << scenario.name;
        startTracking(tracked);

        scenario.fail();
        TestEnvironment::writeFile(tracked / "a.txt", "written meanwhile\n");
        server->notifyCreated(wideServerPath(tracked / "a.txt"), false);
        ASSERT_TRUE(chxtest::waitFor([&] { return !trouble.notes().empty(); })) << scenario.name;
        EXPECT_EQ(trouble.notes().front(), "stopped " + tracked.string() + " with a reason");
        const std::wstring told = trouble.problems().front();
        // The problem names the cause: a full disk or a missing repository.
        EXPECT_NE(told.find(scenario.onSmallDisk ? L"is full" : L"is not there"), std::wstring::npos)
            << scenario.name << ": " << StringUtil::convertToUTF8(told);
        scenario.pass();

        // Exactly two notes: the stop, then the resume, with no further stop while the cause
        // lasted.
        EXPECT_TRUE(chxtest::waitFor([&] { return trouble.notes().size() == 2; })) << scenario.name;
        EXPECT_EQ(trouble.notes().back(), "resumed " + tracked.string()) << scenario.name;
        EXPECT_EQ(svn({"cat", "file://" + scenario.repository.string() + (tracked / "a.txt").string()}),
                  "written meanwhile\n")
            << scenario.name;
        server.reset();
    }
}

// A rebuild the disk of the tracked folder has no room for is told as a full disk with the space
// it needs, although the failed rebuild gave back what it took; it is tried again soon, and once
// the user frees space, the folder is rebuilt and recorded without a restart.
TEST_F(CoreServerTest, ARebuildTheDiskHasNoRoomForIsToldWithTheSpaceItNeedsAndDoneOnceThereIsRoom)
{
    SmallDisk smallDisk(environment.root() / "small");
    if (!smallDisk.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << smallDisk.whyNotMounted();
    const fs::path job = environment.root() / "small/job";
    // 512 KiB, a large share of the 4 MiB disk, so a second working copy of the folder cannot fit.
    TestEnvironment::writeFile(job / "big.bin", std::string(512 * 1024, 'b'));
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    startTracking(job);
    TroubleNotes trouble;
    server->setRecordingTrouble(&trouble);
    // Three retry times, where the earlier test gives two.
    server->setCatchUpRetry({std::chrono::milliseconds(20), std::chrono::seconds(60), std::chrono::milliseconds(200)});

    // Damages the working copy so that no clean-up mends it and the server must rebuild it.
    chxtest::leaveStepThatNeverCompletes(job.string());
    TestEnvironment::writeFile(job / "a.txt", "a\n");
    smallDisk.fill(1 << 20); // room for the clean-up's records, not for a new working copy
    server->notifyCreated(wideServerPath(job / "a.txt"), false);
    ASSERT_TRUE(chxtest::waitFor([&] { return !trouble.problems().empty(); }));
    const std::wstring told = trouble.problems().front();
    // About 2 MB: twice the recorded file plus the working copy's records, as the failure message
    // is expected to say.
    EXPECT_NE(told.find(L"is full: a new working copy of the folder needs about 2 MB free there"), std::wstring::npos)
        << "twice the recorded file and the records: " << StringUtil::convertToUTF8(told);

    smallDisk.free();
    ASSERT_TRUE(chxtest::waitFor([&] { return trouble.notes().size() == 2; }));
    EXPECT_EQ(trouble.notes().back(), "resumed " + job.string());
    EXPECT_EQ(svn({"cat", url(job / "a.txt")}), "a\n");
    // Reset before trouble goes out of scope, since the server holds a pointer to it.
    server.reset();
}

TEST_F(CoreServerTest, AWorkingCopyLeftLockedIsCleanedUpAtStartAndWhenFound)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    startTracking(folder);
    server.reset();

    // At start.
    chxtest::leaveWorkingCopyLocked(folder.string());
    server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    server->notifyCreated(wideServerPath(folder / "a.txt"), false);
    server->waitForEvents();
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a\n");

    // Found by a recording and by a catch-up, while the server runs.
    chxtest::leaveWorkingCopyLocked(folder.string());
    TestEnvironment::writeFile(folder / "b.txt", "b\n");
    server->notifyCreated(wideServerPath(folder / "b.txt"), false);
    server->waitForEvents();
    EXPECT_EQ(svn({"cat", url(folder / "b.txt")}), "b\n");
    chxtest::leaveWorkingCopyLocked(folder.string());
    TestEnvironment::writeFile(folder / "c.txt", "c\n");
    server->notifyChanged(wideServerPath(folder));
    server->waitForEvents();
    EXPECT_EQ(svn({"cat", url(folder / "c.txt")}), "c\n");
}

namespace {

// Compared with the defaulted ==, so a rewrite with the same content still differs in modification
// time.
struct DiskItem {
    std::string content;
    fs::perms permissions;
    fs::file_time_type modified;
    bool operator==(const DiskItem&) const = default;
};

// What the user sees in the folder: every item but the working copy's own, as it is on disk.
std::map<std::string, DiskItem> diskOf(const fs::path& folder)
{
    std::map<std::string, DiskItem> items;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        // The working copy's own folder is skipped with everything below it.
        if (entry->path().filename() == ".svn") {
            entry.disable_recursion_pending();
            continue;
        }
        items[entry->path().string()] = {entry->is_regular_file() ? TestEnvironment::readFile(entry->path()) : "",
                                         entry->symlink_status().permissions(), entry->last_write_time()};
    }
    return items;
}

// Counts lines that contain the text anywhere, not lines equal to it.
std::size_t linesWith(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
        return line.find(text) != std::wstring::npos;
    }));
}

} // namespace

// A working copy whose clean-up fails on every try (a step no clean-up can take) is replaced by a
// new one at the newest revision, with one ERROR line: the folder's files stay as they are, the
// history stays whole, and what changed meanwhile is recorded. A damage met again later is
// rebuilt again; where the same cause comes back at once after a rebuild, it is not rebuilt
// again, and the user is told what to do.
TEST_F(CoreServerTest, AWorkingCopyThatCannotBeCleanedUpIsRebuiltUnlessTheRebuildDoesNotMendIt)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "a1\n");
    TestEnvironment::writeFile(folder / "gone.txt", "gone\n");
    const std::int32_t id = startTracking(folder);
    // A second revision of a.txt, recorded before the damage.
    TestEnvironment::writeFile(folder / "a.txt", "a2\n");
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();
    TroubleNotes trouble;
    server->setRecordingTrouble(&trouble);
    server->setCatchUpRetry({std::chrono::milliseconds(20), std::chrono::milliseconds(200)});

    chxtest::leaveStepThatNeverCompletes(folder.string());
    TestEnvironment::writeFile(folder / "a.txt", "a3\n");
    fs::remove(folder / "gone.txt");
    TestEnvironment::writeFile(folder / "new.txt", "new\n");
    // Taken after the user's changes and before the rebuild, so any file the rebuild touches or
    // leaves behind shows up in the comparison.
    const std::map<std::string, DiskItem> before = diskOf(folder);
    chxtest::ProcessLog log(environment);
    // Drops earlier calls, so only the rebuild's unwatch and watch are compared below.
    watchpost.takeCalls();
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();

    EXPECT_EQ(diskOf(folder), before) << "the user's files changed, or the rebuild left something";
    // The deletion and the new file made while the working copy was damaged are recorded, nothing
    // else.
    EXPECT_EQ(svn({"ls", "-R", url(folder)}), "a.txt\nnew.txt\n");
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a3\n");
    const std::string history = svn({"log", "-q", url(folder / "a.txt")});
    // svn log -q prints each revision as "rN | author | date", two bars per revision, so 6 means
    // three revisions: a1, a2 and a3.
    EXPECT_EQ(std::count(history.begin(), history.end(), '|'), 6) << "three revisions of a.txt:\n" << history;
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 1u) << ::testing::PrintToString(log.errors());
    // A rebuild that mends the damage stops nothing, so the sink hears nothing.
    EXPECT_TRUE(trouble.notes().empty()) << ::testing::PrintToString(trouble.notes());
    const std::string watchedAgain[] = {"unwatch " + std::to_string(id), "watch " + std::to_string(id)};
    EXPECT_EQ(watchpost.takeCalls(), std::vector<std::string>(std::begin(watchedAgain), std::end(watchedAgain)))
        << "Watchpost reads the new records";
    expectRecordedWhenMade(folder / "later.txt");

    // Damaged again later, after recording went on: rebuilt again.
    chxtest::leaveStepThatNeverCompletes(folder.string());
    TestEnvironment::writeFile(folder / "a.txt", "a4\n");
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a4\n");
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 2u);
    EXPECT_TRUE(trouble.notes().empty()) << ::testing::PrintToString(trouble.notes());

    // Damaged again the moment it was rebuilt: the rebuild does not mend that cause.
    watchpost.whileUnwatched = [&] { chxtest::leaveStepThatNeverCompletes(folder.string()); };
    chxtest::leaveStepThatNeverCompletes(folder.string());
    TestEnvironment::writeFile(folder / "a.txt", "a5\n");
    server->notifyChanged(wideServerPath(folder / "a.txt"));
    ASSERT_TRUE(chxtest::waitFor([&] { return !trouble.problems().empty(); }));
    // Cleared as soon as the stop is told, so later rebuild attempts are not damaged again.
    watchpost.whileUnwatched = nullptr;
    EXPECT_EQ(trouble.problems().front(), L"Its working copy " + wideServerPath(folder / ".svn")
                                              + L" cannot be cleaned up or rebuilt.");
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 3u);
    // The user's file keeps its content though it was never recorded.
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "a5\n");
    server.reset(); // it tries again meanwhile, and tells `trouble`
}

// A server killed after the repository made a revision and before its working copy took note of
// it leaves additions the repository already holds: no clean-up mends that and every commit of
// them fails. The working copy is rebuilt once, the folder's files stay as they are, and the
// revision is not recorded twice.
TEST_F(CoreServerTest, ARevisionTheWorkingCopyDidNotTakeNoteOfIsKeptAndRecordingGoesOn)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    TrackingOptions withSubfolders;
    withSubfolders.getFilterList().setTrackRecursively(true);
    std::int32_t id = 0;
    ASSERT_EQ(server->createTrackingJob(wideServerPath(folder), withSubfolders, id).code, 0);
    server->waitForEvents();
    for (const char* name : {"f0.txt", "f1.txt"})
        TestEnvironment::writeFile(folder / "big" / name, "first\n");
    // The repository gets the revision with f0 and f1 holding "first", while the working copy of
    // big is left as if it never heard of it.
    chxtest::leaveRevisionUnnoted((folder / "big").string(), url(folder / "big"));
    TestEnvironment::writeFile(folder / "big/f1.txt", "second\n");
    TestEnvironment::writeFile(folder / "big/new.txt", "new\n");
    // Taken after the user's later writes, which the rebuild must keep untouched.
    const std::map<std::string, DiskItem> before = diskOf(folder);
    chxtest::ProcessLog log(environment);

    server->notifyChanged(wideServerPath(folder));
    server->waitForEvents();

    EXPECT_EQ(diskOf(folder), before) << "the user's files changed, or the rebuild left something";
    EXPECT_EQ(svn({"ls", "-R", url(folder)}), "a.txt\nbig/\nbig/f0.txt\nbig/f1.txt\nbig/new.txt\n");
    EXPECT_EQ(svn({"cat", url(folder / "big/f1.txt")}), "second\n");
    const std::string history = svn({"log", "-q", url(folder / "big/f0.txt")});
    // Two bars mean one revision of f0: the revision the working copy missed is not recorded a
    // second time.
    EXPECT_EQ(std::count(history.begin(), history.end(), '|'), 2) << "one revision of f0.txt:\n" << history;
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 1u) << ::testing::PrintToString(log.errors());
    expectRecordedWhenMade(folder / "big/later.txt");
}

// The same cut for a change: the file is modified against a revision the repository has gone
// past. Bringing the file up to date would merge that revision into the user's later writes; the
// working copy is rebuilt instead, and what the file holds now is recorded.
TEST_F(CoreServerTest, AChangeRecordedBeforeTheWorkingCopyTookNoteOfItIsNotRecordedAgain)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "a1\nx\n");
    TestEnvironment::writeFile(folder / "b.txt", "b1\n");
    startTracking(folder);
    server->waitForEvents();
    TestEnvironment::writeFile(folder / "a.txt", "a2\nx\n");
    // The repository records a2 while the working copy is left modified against its older
    // revision.
    chxtest::leaveChangeUnnoted((folder / "a.txt").string(), url(folder / "a.txt"),
                                (environment.root() / "killed-server").string());
    // Written by the user afterwards: a merge of the recorded change would give "a2\nx\ny\n".
    TestEnvironment::writeFile(folder / "a.txt", "a1\nx\ny\n");
    TestEnvironment::writeFile(folder / "b.txt", "b2\n");
    const std::map<std::string, DiskItem> before = diskOf(folder);
    chxtest::ProcessLog log(environment);

    server->notifyChanged(wideServerPath(folder / "a.txt"));
    server->waitForEvents();

    EXPECT_EQ(diskOf(folder), before) << "the user's file was merged into, or the rebuild left something";
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a1\nx\ny\n");
    EXPECT_EQ(svn({"cat", url(folder / "b.txt")}), "b2\n");
    const std::string history = svn({"log", "-q", url(folder / "a.txt")});
    // Three revisions of a.txt: a1, the unnoted a2, and the user's later content.
    EXPECT_EQ(std::count(history.begin(), history.end(), '|'), 6) << "three revisions of a.txt:\n" << history;
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 1u) << ::testing::PrintToString(log.errors());
    TestEnvironment::writeFile(folder / "a.txt", "a3\n");
    server->notifyChanged(wideServerPath(folder));
    server->waitForEvents();
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a3\n");
}

// A server killed after the repository made a revision and before its working copy took note of
// it, then the user's next step, whatever it is: the start finds the working copy behind the
// repository and rebuilds it before it records anything, and the repository ends holding what
// the folder holds. No item is called vanished, and no ERROR line comes back at a later catch-up.
TEST_F(CoreServerTest, AfterAKillAtARevisionTheUsersNextStepIsRecordedWhateverItIs)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    struct Case {
        const char* step;
        std::function<void(const fs::path& job)> take;
        // What Watchpost reports of it (nothing where it sees nothing: a change taken back).
        std::function<void(const fs::path& job)> report;
    };
    // Used inside the case lambdas below, which are built before the loop.
    const auto wide = [](const fs::path& path) { return wideServerPath(path); };
    TrackingOptions withSubfolders;
    withSubfolders.getFilterList().setTrackRecursively(true);
    const Case cases[] = {
        {"modify", [](const fs::path& job) { TestEnvironment::writeFile(job / "kf/one.txt", "one\ntwo\nthree\n"); },
         [&](const fs::path& job) { server->notifyChanged(wide(job / "kf/one.txt")); }},
        {"delete", [](const fs::path& job) { fs::remove(job / "kf/one.txt"); },
         [&](const fs::path& job) { server->notifyDeleted(wide(job / "kf/one.txt")); }},
        {"rename", [](const fs::path& job) { fs::rename(job / "kf/one.txt", job / "kf/two.txt"); },
         [&](const fs::path& job) { server->notifyRenamed(wide(job / "kf/two.txt"), wide(job / "kf/one.txt")); }},
        {"remove the folder", [](const fs::path& job) { fs::remove_all(job / "kf"); },
         [&](const fs::path& job) { server->notifyDeleted(wide(job / "kf")); }},
        {"take the change back", [](const fs::path& job) { TestEnvironment::writeFile(job / "kf/one.txt", "one\n"); },
         [](const fs::path&) {}},
    };
    // Each case gets its own job folder, so the cases do not share a working copy.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.step);
        const fs::path job = environment.root() / each.step;
        TestEnvironment::writeFile(job / "kf/one.txt", "one\n");
        TestEnvironment::writeFile(job / "other.txt", "other\n");
        std::int32_t id = 0;
        ASSERT_EQ(server->createTrackingJob(wide(job), withSubfolders, id).code, 0);
        server->waitForEvents();
        TestEnvironment::writeFile(job / "kf/one.txt", "one\ntwo\n");
        // Captures the working copy's records before the next commit; putBack restores them, so
        // the working copy ends behind the repository as after a kill.
        const chxtest::RecordsBeforeCommit notYetNoted(job.string());
        server->notifyChanged(wide(job / "kf/one.txt"));
        server->waitForEvents();
        ASSERT_EQ(svn({"cat", url(job / "kf/one.txt")}), "one\ntwo\n");
        // The server ends after the commit and before the records are put back, as if killed at
        // that point.
        server.reset();
        notYetNoted.putBack();
        // A kill also leaves the working copy locked, so the start must clear that as well.
        chxtest::leaveWorkingCopyLocked(job.string());

        each.take(job);
        chxtest::ProcessLog log(environment);
        server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
        each.report(job);
        server->notifyChanged(wide(job));
        server->waitForEvents();

        // The newest revision, exported, must match the folder exactly.
        EXPECT_EQ(chxtest::differencesFromNewestRevision(repository, job, environment.root() / "exported"), "");
        const std::vector<std::wstring> errors = log.errors();
        // Nothing may be called left out, and the only ERROR line that names the job is the one
        // saying it lacks a revision.
        EXPECT_EQ(linesWith(errors, L"left out"), 0u) << ::testing::PrintToString(errors);
        EXPECT_EQ(linesWith(errors, wide(job)), 1u) << "only the rebuild's line: " << ::testing::PrintToString(errors);
        EXPECT_EQ(linesWith(errors, wide(job) + L" lacks a revision"), 1u);
        // A later catch-up adds no new ERROR line for the job.
        server->notifyChanged(wide(job));
        server->waitForEvents();
        EXPECT_EQ(linesWith(log.errors(), wide(job)), 1u) << ::testing::PrintToString(log.errors());
        expectRecordedWhenMade(job / "later.txt");
    }
}

// A tracked folder that is a link lives in the repository under the link's path, and its working
// copy in the folder the link leads to: the rebuild checks out the link's path.
TEST_F(CoreServerTest, ATrackedFolderThatIsALinkIsRebuiltFromItsOwnPath)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    const fs::path target = environment.root() / "elsewhere/documents";
    const fs::path linked = environment.root() / "documents";
    TestEnvironment::writeFile(target / "a.txt", "a1\n");
    fs::create_directory_symlink(target, linked);
    startTracking(linked);
    chxtest::ProcessLog log(environment);

    // The working copy lives in the folder the link leads to, so the damage is done there.
    chxtest::leaveStepThatNeverCompletes(target.string());
    TestEnvironment::writeFile(target / "a.txt", "a2\n");
    server->notifyChanged(wideServerPath(linked / "a.txt"));
    server->waitForEvents();

    // Recorded under the link's path, and the link survives the rebuild.
    EXPECT_EQ(svn({"cat", url(linked / "a.txt")}), "a2\n");
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 1u) << ::testing::PrintToString(log.errors());
    EXPECT_TRUE(fs::is_symlink(linked));
    expectRecordedWhenMade(linked / "later.txt");
}

// A restore killed half way leaves its staging folder beside the item it replaced: the next
// start removes exactly the folders the server made and listed, once it serves. Folders of the
// user's that bear such a name stay, whatever they hold, as does anything swapped in under the
// name of a listed folder.
TEST_F(CoreServerTest, OnlyStagingFoldersLeftByAKilledRestoreGoAtTheNextStart)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    TestEnvironment::writeFile(folder / "sub/deeper/b.txt", "b\n");
    startTracking(folder);
    server.reset();

    // The same record the server keeps in its configuration folder, so the server sees the folders
    // the child makes.
    const StagingRecords records(configFile.parent_path() / "staging");
    // Made as a restore makes them, by a process that dies before it can remove them.
    const auto leftByKilledRestore = [&](const fs::path& target) {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        // The child makes a staging folder and exits with _exit, so no destructor runs: the folder
        // and its record stay, as after a kill.
        const pid_t child = ::fork();
        if (child == 0) {
            StagingFolder staging(target.string(), records);
            TestEnvironment::writeFile(staging.item(), "half restored\n");
            const std::string made = fs::path(staging.item()).parent_path().string();
            // The child sends the staging folder's path through the pipe, since only it knows the
            // name.
            [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], made.data(), made.size());
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        char buffer[4096];
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        ::close(pipeEnds[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        // A failed read gives a count below zero, taken as an empty path.
        return fs::path(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0))));
    };
    const fs::path left = leftByKilledRestore(folder / "a.txt");
    const fs::path leftDeeper = leftByKilledRestore(folder / "sub/deeper/b.txt");
    // A second staging folder for the same item, so two are listed for a.txt.
    const fs::path replaced = leftByKilledRestore(folder / "a.txt");
    const fs::path linked = leftByKilledRestore(folder / "sub/b.txt");
    for (const fs::path& made : {left, leftDeeper, replaced, linked})
        ASSERT_TRUE(fs::is_directory(made)) << made;

    // The user's own folders, named as the server names its staging folders.
    const fs::path outside = environment.root() / "outside";
    TestEnvironment::writeFile(outside / "precious.txt", "keep\n");
    // Made while the listed one still exists, so that it cannot be given the same inode.
    TestEnvironment::writeFile(environment.root() / "theirs/mine.txt", "mine\n");
    // The listed folder is replaced by the user's folder under the same name; it was made earlier,
    // so it has another inode and must be left.
    fs::remove_all(replaced);
    fs::rename(environment.root() / "theirs", replaced);
    // The listed folder is replaced by a link to the user's folder outside; the link must stay and
    // its target keep its file.
    fs::remove_all(linked);
    fs::create_directory_symlink(outside, linked);
    // The user's own folders with names like the server's staging folders; none of them is listed,
    // so every one must stay.
    const std::vector<fs::path> kept{
        folder / ".chronodex-backup/mine.txt",
        folder / "sub/.chronodex-drafts/mine.txt",
        folder / ".chronodex-Ab12Cd/mine.txt",
        outside / "precious.txt",
    };
    for (const fs::path& path : kept)
        TestEnvironment::writeFile(path, "mine\n");

    // Two starts, so the second finds nothing left to remove and must not touch the kept items
    // either.
    for (int start = 0; start < 2; ++start) {
        server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
        server->removeLeftStagingFolders();
        server.reset(); // waits for the removal
    }
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(leftDeeper));
    for (const fs::path& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(replaced / "mine.txt"));
    EXPECT_TRUE(fs::is_symlink(linked));
    // Every record is dropped, those whose folders were swapped included.
    EXPECT_TRUE(records.entries().empty());
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "a\n");
}

namespace {

// What a crash, a full disk or a stray tool does to a working copy's database.
struct DatabaseDamage {
    const char* name;
    std::function<void(const fs::path& database)> apply;
};

// Missing, cut to 32768 bytes, or overwritten in full.
const DatabaseDamage databaseDamages[] = {
    {"missing", [](const fs::path& database) { fs::remove(database); }},
    {"cut short", [](const fs::path& database) { fs::resize_file(database, 32768); }},
    {"overwritten",
     [](const fs::path& database) {
         // Same size as the database, filled from a fixed seed, so every run writes the same
         // bytes.
         std::string noise(fs::file_size(database), '\0');
         unsigned state = 12345;
         for (char& byte : noise) {
             state = state * 1103515245u + 12345u;
             byte = static_cast<char>(state >> 16);
         }
         TestEnvironment::writeFile(database, noise);
     }},
};

} // namespace

// The server knows the working copies it made from its own record, not from whether their
// database reads: one whose database is missing, cut short or overwritten is rebuilt, whether it
// was damaged while the server ran or while it did not, the folder's files stay as they are, and
// recording goes on. It is never told as a checkout of the user's, and the folder can be stopped
// and tracked again.
TEST_F(CoreServerTest, AnOwnWorkingCopyWhoseDatabaseIsDamagedIsRebuiltAndNeverTakenForTheUsers)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    for (const DatabaseDamage& damage : databaseDamages) {
        // Each damage gets its own tracked folder and job.
        const fs::path tracked = environment.root() / damage.name;
        const fs::path database = tracked / ".svn/wc.db";
        TestEnvironment::writeFile(tracked / "a.txt", "a1\n");
        TestEnvironment::writeFile(tracked / "b.txt", "b\n");
        const std::int32_t id = startTracking(tracked);
        chxtest::ProcessLog log(environment);

        // First damaged under a running server, then while it is stopped, with the next server
        // started on the damaged working copy.
        for (const char* when : {"while the server runs", "while it does not run"}) {
            if (std::string(when) == "while it does not run")
                server.reset();
            damage.apply(database);
            TestEnvironment::writeFile(tracked / "a.txt", std::string(when) + "\n");
            const std::map<std::string, DiskItem> before = diskOf(tracked);
            if (!server)
                server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
            server->notifyChanged(wideServerPath(tracked / "a.txt"));
            server->waitForEvents();

            EXPECT_EQ(diskOf(tracked), before) << damage.name << ", " << when;
            EXPECT_EQ(svn({"cat", url(tracked / "a.txt")}), std::string(when) + "\n") << damage.name << ", " << when;
            EXPECT_EQ(svn({"ls", url(tracked)}), "a.txt\nb.txt\n") << damage.name << ", " << when;
            // The damaged working copy must never be taken for a checkout of the user's.
            EXPECT_EQ(server->getLeftOutCheckout(wideServerPath(tracked / "a.txt")), L"") << damage.name;
        }
        const std::wstring rebuilt = L"The working copy " + wideServerPath(tracked) + L" cannot be used";
        // One rebuild line for each of the two rounds.
        EXPECT_EQ(linesWith(log.errors(), rebuilt), 2u) << damage.name << ::testing::PrintToString(log.errors());
        EXPECT_EQ(linesWith(log.errors(), L"did not make"), 0u) << damage.name << ::testing::PrintToString(log.errors());
        expectRecordedWhenMade(tracked / "later.txt");

        // Damaged once more, stopping the job must still succeed and remove the working copy.
        damage.apply(database);
        const auto [stopped, leftOver] = server->stopDeleteTrackingJob(id);
        EXPECT_TRUE(stopped) << damage.name << " " << StringUtil::convertToUTF8(leftOver.message);
        EXPECT_FALSE(fs::exists(tracked / ".svn")) << damage.name;
        startTracking(tracked);
        // Tracked anew, the repository keeps the content recorded last.
        EXPECT_EQ(svn({"cat", url(tracked / "a.txt")}), "while it does not run\n") << damage.name;
    }
}

// A switch of the user's points the working copy the server made for one tracked folder at
// another's history. The server notices before it records, rebuilds the working copy from the
// folder's own path, and records nothing into the other history; after a restart the working copy
// is still its own.
TEST_F(CoreServerTest, AnOwnWorkingCopySwitchedByTheUserIsRebuiltBeforeAnythingIsRecorded)
{
    ASSERT_TRUE(server->createNewRepository(wideServerPath(repository)));
    const fs::path other = environment.root() / "other";
    TestEnvironment::writeFile(folder / "a.txt", "a1\n");
    TestEnvironment::writeFile(other / "o.txt", "o\n");
    startTracking(folder);
    startTracking(other);
    // The other folder's history, to check below that nothing is recorded into it.
    const std::string otherHistory = svn({"log", "-v", url(other)});
    chxtest::ProcessLog log(environment);

    // The user points the server's working copy of the folder at the other folder's history.
    svn({"switch", "--ignore-ancestry", url(other), folder.string()});
    TestEnvironment::writeFile(folder / "a.txt", "a2\n");
    server->notifyCreated(wideServerPath(folder / "a.txt"), false);
    server->waitForEvents();

    EXPECT_EQ(svn({"log", "-v", url(other)}), otherHistory) << "recorded into the other folder's history";
    EXPECT_EQ(svn({"cat", url(folder / "a.txt")}), "a2\n");
    // After the rebuild the working copy points at the folder's own URL again.
    EXPECT_EQ(svn({"info", "--show-item", "url", folder.string()}), url(folder) + "\n");
    EXPECT_EQ(linesWith(log.errors(), L"it is rebuilt"), 1u) << ::testing::PrintToString(log.errors());

    server.reset();
    // Switched again while no server runs, so the next start must notice it before recording.
    svn({"switch", "--ignore-ancestry", url(other), folder.string()});
    server = std::make_unique<CoreServer>(wideServerPath(configFile), watchpost);
    expectRecordedWhenMade(folder / "later.txt");
    EXPECT_EQ(svn({"log", "-v", url(other)}), otherHistory);
    EXPECT_EQ(linesWith(log.errors(), L"did not make"), 0u) << ::testing::PrintToString(log.errors());
}
