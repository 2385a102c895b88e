// The main road, with nothing faked: the stand-in core server and Watchpost started by the private
// bus from their service files, a real folder tracked, and each change made in it found in the
// repository as a revision of its own. Every call goes through the common library's delegates,
// as the system's own programs make them.
#include "EndToEndTest.h"
#include "ProcessState.h"
#include "RunProgram.h"

#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/WatchpostDelegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;
using testing::ElementsAre;

// The action digits of revision entries.
enum Action { Modified = 1, Added = 2, Deleted = 3 };

class MainRoadEndToEndTest : public chxtest::EndToEndTest {
protected:
    MainRoadEndToEndTest() { bus.installService(watchpostName, CHX_WATCHPOST_PROGRAM, {"-Embedding"}); }
    ~MainRoadEndToEndTest() override
    {
        for (const fs::path& mountPoint : mounts)
            chxtest::runProgram({"umount", "-l", mountPoint.string()});
    }

    // Mounts `source` at `mountPoint` through FUSE (bindfs with `options`) for the rest of the
    // test; the reason where FUSE cannot be used here.
    std::optional<std::string> mountThroughFuse(const fs::path& source, const fs::path& mountPoint,
                                                std::vector<std::string> options = {})
    {
        std::vector<std::string> command{"bindfs"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(source.string());
        command.push_back(mountPoint.string());
        const chxtest::ProgramResult mounted = chxtest::runProgram(command);
        if (mounted.exitCode != 0)
            return mounted.output;
        mounts.push_back(mountPoint);
        return std::nullopt;
    }

    static FileLocation location(const fs::path& path) { return FileLocation(wide(path)); }
    static TrackedObjectRecord object(const fs::path& path) { return TrackedObjectRecord(wide(path)); }

    // The tracked folder as a FUSE mount of a folder beside it; the reason where FUSE cannot be
    // used here.
    std::optional<std::string> mountTrackedFolderThroughFuse()
    {
        const fs::path other = environment.root() / "other side";
        fs::create_directories(other);
        fs::create_directories(folder);
        return mountThroughFuse(other, folder);
    }

    // Asked of the bus itself, so that asking starts nothing.
    bool served(const std::string& name) const { return bus.processServing(name) != 0; }

    // The folder's revisions newer than `after`, oldest first.
    std::vector<RevisionInfo> revisionsAfter(int after)
    {
        std::vector<RevisionInfo> revisions;
        browser.getAllDirectoryRevisions(object(folder), revisions);
        std::erase_if(revisions, [after](const RevisionInfo& revision) { return revision.getRevision() <= after; });
        std::reverse(revisions.begin(), revisions.end());
        return revisions;
    }
    bool waitForRevisionsAfter(int after, std::size_t count)
    {
        return chxtest::waitFor([&] { return revisionsAfter(after).size() >= count; }, LIMIT);
    }
    int newestRevisionOf(const fs::path& path)
    {
        std::vector<RevisionInfo> revisions;
        browser.getRevisionInfo(object(path), 1, revisions);
        return revisions.empty() ? 0 : revisions.front().getRevision();
    }
    std::vector<int> revisionNumbersOf(const fs::path& path)
    {
        std::vector<RevisionInfo> revisions;
        browser.getRevisionInfo(object(path), 0, revisions);
        std::vector<int> numbers;
        for (const RevisionInfo& revision : revisions)
            numbers.push_back(revision.getRevision());
        return numbers;
    }

    std::string repositoryText(const std::string& command, const fs::path& path, int revision)
    {
        return chxtest::runProgramOrThrow(
            {"svn", command, "file://" + repository.string() + path.string() + "@" + std::to_string(revision)});
    }

    const std::string hubworksName{COM_CLASS_ComHubworks.busName};
    const std::string watchpostName{COM_CLASS_ComEventAdapter.busName};
    RepositoryBrowserDelegate browser;
    WatchpostDelegate watchpost;
    std::vector<fs::path> mounts;
};

TEST_F(MainRoadEndToEndTest, EachChangeInATrackedFolderBecomesOneRevisionAndBothProgramsQuit)
{
    TestEnvironment::writeFile(folder / "kept.txt", "kept\n");
    TestEnvironment::writeFile(folder / "old-name.txt", "renamed later\n");
    TestEnvironment::writeFile(folder / "doomed.txt", "deleted later\n");

    // Tracking makes the folder a working copy and records its files; the core server has
    // Watchpost started by the bus to watch the new job.
    ASSERT_TRUE(admin.createNewRepository(location(repository)));
    int id = 0;
    const ErrorData created = jobs.createTrackingJobWithDefaults(location(folder), id);
    ASSERT_EQ(created.code, 0) << narrow(created.message);
    EXPECT_TRUE(fs::is_directory(folder / ".svn"));
    const int tracked = newestRevisionOf(folder);
    ASSERT_GT(tracked, 0);
    EXPECT_EQ(repositoryText("ls", folder, tracked), "doomed.txt\nkept.txt\nold-name.txt\n");
    ASSERT_EQ(admin.startSystem().code, 0);
    // Watchpost watches its jobs before it takes its name.
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    const pid_t hubworksPid = bus.processServing(hubworksName);
    const pid_t watchpostPid = bus.processServing(watchpostName);

    // The deletion comes first: the start-up rescan and Watchpost record it alike, so once it
    // shows, the rescan is over and every later change is Watchpost's report alone.
    fs::remove(folder / "doomed.txt");
    ASSERT_TRUE(waitForRevisionsAfter(tracked, 1));
    TestEnvironment::writeFile(folder / "new.txt", "first version\n");
    ASSERT_TRUE(waitForRevisionsAfter(tracked, 2));
    TestEnvironment::writeFile(folder / "new.txt", "second version\n");
    ASSERT_TRUE(waitForRevisionsAfter(tracked, 3));
    fs::rename(folder / "old-name.txt", folder / "new-name.txt");
    ASSERT_TRUE(waitForRevisionsAfter(tracked, 4));

    // One revision per change, nothing else recorded (no echo of the server's own working-copy
    // writes), each with the entry a history browser shows.
    const std::vector<RevisionInfo> revisions = revisionsAfter(tracked);
    std::vector<std::string> messages;
    for (const RevisionInfo& revision : revisions)
        messages.push_back(narrow(revision.getMessage()));
    ASSERT_THAT(messages, ElementsAre("3:deleted", "2:added", "1:modified", "4:moved"));
    struct Expected {
        fs::path path;
        int action;
    };
    const Expected expected[] = {
        {folder / "doomed.txt", Deleted},
        {folder / "new.txt", Added},
        {folder / "new.txt", Modified},
        {folder / "new-name.txt", Added},
    };
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        const auto& entries = revisions[i].getEntries();
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const RevisionEntry& e) { return e.getPath() == location(expected[i].path); });
        ASSERT_NE(entry, entries.end()) << messages[i];
        EXPECT_EQ(entry->getAction(), expected[i].action) << messages[i];
    }
    const int added = revisions[1].getRevision();
    const int modified = revisions[2].getRevision();
    const int moved = revisions[3].getRevision();
    EXPECT_EQ(repositoryText("cat", folder / "new.txt", added), "first version\n");
    EXPECT_EQ(repositoryText("cat", folder / "new.txt", modified), "second version\n");

    // The rename is a move with history: the old name deleted, the new one copied from it.
    const auto& movedEntries = revisions[3].getEntries();
    const auto oldName = std::find_if(movedEntries.begin(), movedEntries.end(), [&](const RevisionEntry& e) {
        return e.getPath() == location(folder / "old-name.txt");
    });
    ASSERT_NE(oldName, movedEntries.end());
    EXPECT_EQ(oldName->getAction(), Deleted);
    const auto newName = std::find_if(movedEntries.begin(), movedEntries.end(), [&](const RevisionEntry& e) {
        return e.getPath() == location(folder / "new-name.txt");
    });
    ASSERT_NE(newName, movedEntries.end());
    EXPECT_EQ(newName->getCopyFromPath(), location(folder / "old-name.txt"));
    EXPECT_GE(newName->getCopyFromRevision(), tracked);
    EXPECT_LT(newName->getCopyFromRevision(), moved);
    EXPECT_THAT(revisionNumbersOf(folder / "new-name.txt"), ElementsAre(moved, tracked));
    EXPECT_EQ(repositoryText("cat", folder / "new-name.txt", moved), "renamed later\n");
    EXPECT_EQ(repositoryText("ls", folder, moved), "kept.txt\nnew-name.txt\nnew.txt\n");

    // The core server first: while it runs it starts Watchpost again whenever Watchpost ends.
    admin.quitHubworks();
    EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(hubworksPid); }, LIMIT));
    watchpost.quit();
    EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(watchpostPid); }, LIMIT));
    EXPECT_FALSE(served(watchpostName));
    EXPECT_FALSE(served(hubworksName));
}

// A program that keeps a database with a write-ahead log in a tracked folder: at close the
// database library writes the log into the database and deletes both side files within a
// millisecond, closing one of them after its deletion. The newest revision ends as the folder
// is: the database's last content and no side file.
TEST_F(MainRoadEndToEndTest, ADatabaseClosedAMomentAfterItsLastWritesIsRecordedAsItIsOnDisk)
{
    fs::create_directories(folder);
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    const char* const application = R"py(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1]); db.execute("pragma journal_mode=wal")
db.execute("create table t(k integer primary key, v text)")
for i in range(300):
    db.execute("insert into t(v) values (?)", (f"row {i}" * 10,)); db.commit()
    if i % 50 == 0: time.sleep(0.2)
db.close()
)py";
    chxtest::runProgramOrThrow({"python3", "-c", application, (folder / "app.db").string()});
    ASSERT_FALSE(fs::exists(folder / "app.db-wal"));
    ASSERT_FALSE(fs::exists(folder / "app.db-shm"));
    EXPECT_TRUE(waitUntilRecorded()) << differences();
}

// A folder of files moved into the tracked folder and, the moment the revision that adds it is
// in the repository (while the core server's commit may still be ending), removed or renamed by
// the user: the removal or rename is recorded, and so is every change after it.
TEST_F(MainRoadEndToEndTest, AFolderRemovedOrRenamedTheMomentItIsRecordedIsRecordedSoAndRecordingGoesOn)
{
    fs::create_directories(folder);
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    const auto svnlook = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"svnlook"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(repository.string());
        return chxtest::runProgramOrThrow(command);
    };
    const auto addsFolder = [&](long revision, const fs::path& added) {
        const std::string line = "A   " + added.string().substr(1) + "/\n";
        return svnlook({"changed", "-r", std::to_string(revision)}).find(line) != std::string::npos;
    };
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed" : "removed");
        const fs::path staged = folder / "big.tmp";
        const fs::path big = folder / "big";
        for (int i = 0; i < 500; ++i)
            TestEnvironment::writeFile(staged / ("f" + std::to_string(i) + ".txt"), "file " + std::to_string(i) + "\n");
        long seen = std::stol(svnlook({"youngest"}));
        fs::rename(staged, big);
        ASSERT_TRUE(chxtest::waitFor(
            [&] {
                const long newest = std::stol(svnlook({"youngest"}));
                for (long revision = seen + 1; revision <= newest; ++revision)
                    if (addsFolder(revision, big))
                        return true;
                seen = newest;
                return false;
            },
            LIMIT, 5ms));
        if (renamed)
            fs::rename(big, folder / "big2");
        else
            fs::remove_all(big);
        TestEnvironment::writeFile(folder / (renamed ? "after rename.txt" : "after removal.txt"), "after\n");
        EXPECT_TRUE(waitUntilRecorded()) << differences();
    }
    EXPECT_FALSE(jobs.getTrackingJob(location(folder)).isRecordingStopped()) << "the job is told not recorded";
}

TEST_F(MainRoadEndToEndTest, WatchpostKilledDuringABurstIsStartedAgainAndNothingIsLost)
{
    TestEnvironment::writeFile(folder / "before.txt", "before\n");
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    const pid_t hubworksPid = bus.processServing(hubworksName);
    const pid_t killed = bus.processServing(watchpostName);
    ASSERT_GT(killed, 0);

    // Creations, changes and deletions, with Watchpost killed in the middle: what it held
    // unreported and what happened until it was back reached no watch.
    std::thread burst([&] {
        for (int i = 0; i < 240; ++i) {
            TestEnvironment::writeFile(folder / ("burst/" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".txt"),
                                       "first " + std::to_string(i) + "\n");
            if (i % 7 == 3)
                TestEnvironment::writeFile(folder / ("burst/" + std::to_string((i - 3) % 12) + "/f" + std::to_string(i - 3)
                                                     + ".txt"),
                                           // The same size: the working copy's size-and-time check
                                           // alone cannot tell a rewrite in the moment of its commit.
                                           "again " + std::to_string(i - 3) + "\n");
            if (i % 10 == 9)
                fs::remove(folder / ("burst/" + std::to_string((i - 5) % 12) + "/f" + std::to_string(i - 5) + ".txt"));
            if (i == 80)
                chxtest::signalProcess(killed, SIGKILL);
            std::this_thread::sleep_for(5ms);
        }
    });
    burst.join();
    ASSERT_TRUE(chxtest::waitFor(
        [&] {
            const pid_t serving = bus.processServing(watchpostName);
            return serving != 0 && serving != killed;
        },
        LIMIT));
    EXPECT_FALSE(chxtest::processRuns(killed));
    EXPECT_TRUE(waitUntilRecorded()) << differences();

    // The new Watchpost reports on its own.
    TestEnvironment::writeFile(folder / "after.txt", "after\n");
    fs::remove(folder / "before.txt");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
    EXPECT_EQ(bus.processServing(hubworksName), hubworksPid);
}

// A tracked folder that is a symbolic link to a folder elsewhere (a documents folder kept on
// another disk) is recorded under the path the user tracks, whichever way a change is made.
TEST_F(MainRoadEndToEndTest, FolderThatIsASymbolicLinkIsRecordedUnderItsOwnPath)
{
    const fs::path target = environment.root() / "disk/documents";
    TestEnvironment::writeFile(target / "before.txt", "before\n");
    fs::create_directory_symlink(target, folder);
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    TestEnvironment::writeFile(folder / "through-the-link.txt", "one\n");
    TestEnvironment::writeFile(target / "sub/at-the-target.txt", "two\n");
    TestEnvironment::writeFile(folder / "before.txt", "changed\n");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
    fs::remove(target / "before.txt");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
    EXPECT_EQ(newestRevisionOf(folder / "through-the-link.txt") > 0, true);
}

TEST_F(MainRoadEndToEndTest, ChangesWhileAJobIsWatchedAgainReachTheHistory)
{
    TestEnvironment::writeFile(folder / "before.txt", "before\n");
    ASSERT_TRUE(admin.createNewRepository(location(repository)));
    int id = 0;
    ASSERT_EQ(jobs.createTrackingJobWithDefaults(location(folder), id).code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    // Restoring a job that is there unwatches and watches it again; Watchpost's unwatch skips the
    // job's changes for a while and the new watch sees only what comes after it. Changes made all
    // through that reach the history all the same.
    ASSERT_TRUE(jobs.restoreTrackingJob(jobs.getTrackingJob(id)));
    for (int i = 0; i < 30; ++i) {
        TestEnvironment::writeFile(folder / ("during-" + std::to_string(i) + ".txt"), std::to_string(i) + "\n");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(waitUntilRecorded()) << differences();
}

// A folder on a FUSE mount, whose changes made on the other side Watchpost cannot see as they
// happen: both kinds of change are recorded (through the mount at once, behind it by the periodic
// catch-up), so the job list the tracked folders page reads never says that its changes are not
// recorded, and the history says its items are in sync.
TEST_F(MainRoadEndToEndTest, AFolderWhoseChangesElsewhereAreCaughtUpIsNotToldStopped)
{
    TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=5\nnetworkrefresh=1\n");
    if (const auto notMounted = mountTrackedFolderThroughFuse())
        GTEST_SKIP() << "a FUSE folder cannot be mounted here: " << *notMounted;
    TestEnvironment::writeFile(folder / "a.txt", "a\n");

    ASSERT_TRUE(admin.createNewRepository(location(repository)));
    int id = 0;
    ASSERT_EQ(jobs.createTrackingJobWithDefaults(location(folder), id).code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    const fs::path watchpostLog = environment.dataHome() / "Chronodex/CHX-EventAdapter.log";
    ASSERT_TRUE(chxtest::waitFor(
        [&] { return TestEnvironment::readFile(watchpostLog).find("whose changes made elsewhere") != std::string::npos; },
        LIMIT))
        << "Watchpost did not find the folder's changes unseen";

    TestEnvironment::writeFile(folder / "through the mount.txt", "here\n");
    TestEnvironment::writeFile(environment.root() / "other side/behind the mount.txt", "elsewhere\n");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
    const auto toldStopped = [&] {
        std::vector<TrackingJob> all;
        jobs.getAllTrackingJobs(all);
        return all.size() != 1 || all.front().isRecordingStopped();
    };
    // The page asks every few seconds, and the core server asks Watchpost at most once a second.
    EXPECT_FALSE(chxtest::waitFor(toldStopped, 5s, 500ms)) << "the job was told stopped";
    EXPECT_FALSE(jobs.getTrackingJob(id).isRecordingStopped());
    bool inSync = false;
    EXPECT_EQ(TrackedObjectManagerDelegate().isInSync(object(folder / "a.txt"), inSync).code, 0);
    EXPECT_TRUE(inSync);
}

// A data folder that cannot be written (a read-only mount, here through FUSE) with the repository
// elsewhere: both programs still take their places (their locks in the runtime folder) and the
// tracked folder is recorded.
TEST_F(MainRoadEndToEndTest, WithAReadOnlyDataFolderChangesAreStillRecorded)
{
    repository = environment.root() / "elsewhere/repository";
    fs::create_directories(folder);
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    TestEnvironment::writeFile(folder / "before.txt", "before\n");
    ASSERT_TRUE(waitUntilRecorded()) << differences();
    admin.quitHubworks();
    watchpost.quit();
    ASSERT_TRUE(chxtest::waitFor([&] { return !served(hubworksName) && !served(watchpostName); }, LIMIT));

    const fs::path dataFolder = environment.dataHome() / "Chronodex";
    if (const auto notMounted = mountThroughFuse(dataFolder, dataFolder, {"-o", "ro"}))
        GTEST_SKIP() << "a read-only FUSE folder cannot be mounted here: " << *notMounted;
    ASSERT_FALSE(std::ofstream(dataFolder / "probe")) << "the data folder is still writable";

    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT)) << "Watchpost did not start";
    TestEnvironment::writeFile(folder / "after.txt", "after\n");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
}

// Watchpost brings a FUSE folder up to date every period, reporting to the core server. A core
// server quit on purpose stays quit through those reports (as between the two quits of a removal);
// one started again by the user and then killed is brought back by the next one.
TEST_F(MainRoadEndToEndTest, AQuitCoreServerStaysQuitWhileWatchpostCatchesUpButAKilledOneComesBack)
{
    TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=5\nnetworkrefresh=1\n");
    if (const auto notMounted = mountTrackedFolderThroughFuse())
        GTEST_SKIP() << "a FUSE folder cannot be mounted here: " << *notMounted;
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));

    admin.quitHubworks();
    ASSERT_TRUE(chxtest::waitFor([&] { return !served(hubworksName); }, LIMIT));
    const fs::path watchpostLog = environment.dataHome() / "Chronodex/CHX-EventAdapter.log";
    const auto reportsFindingItQuit = [&] {
        std::ifstream log(watchpostLog);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        int count = 0;
        for (std::size_t at = text.find("The core server was quit"); at != std::string::npos;
             at = text.find("The core server was quit", at + 1))
            ++count;
        return count;
    };
    // Three periods' reports found it quit, or one of them started it again.
    ASSERT_TRUE(chxtest::waitFor([&] { return served(hubworksName) || reportsFindingItQuit() >= 3; }, LIMIT))
        << "no catch-up was reported";
    EXPECT_FALSE(served(hubworksName)) << "a report started the core server that was quit";
    EXPECT_TRUE(served(watchpostName));

    ASSERT_EQ(admin.startSystem().code, 0); // the user's own start
    const pid_t started = bus.processServing(hubworksName);
    ASSERT_NE(started, 0);
    ASSERT_TRUE(chxtest::signalProcess(started, SIGKILL));
    EXPECT_TRUE(chxtest::waitFor([&] {
        const pid_t serving = bus.processServing(hubworksName);
        return serving != 0 && serving != started;
    }, LIMIT)) << "the killed core server was not brought back by Watchpost's next report";
}

// Remove... of a folder on a FUSE file system while Watchpost, which has just read the folder's
// working copy for a change, still holds its database open: the file system keeps that file under
// a hidden name until Watchpost lets the job go, a moment later. The folder's tracking ends whole,
// its working copy goes, and nothing is left in the user's folder.
TEST_F(MainRoadEndToEndTest, RemovingAFolderOnFuseThatWatchpostHasJustReadLeavesNothingBehind)
{
    if (const auto notMounted = mountTrackedFolderThroughFuse())
        GTEST_SKIP() << "a FUSE folder cannot be mounted here: " << *notMounted;
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    ASSERT_TRUE(admin.createNewRepository(location(repository)));
    int id = 0;
    ASSERT_EQ(jobs.createTrackingJobWithDefaults(location(folder), id).code, 0);
    const int tracked = newestRevisionOf(folder);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return served(watchpostName); }, LIMIT));
    TestEnvironment::writeFile(folder / "a.txt", "a changed\n");
    ASSERT_TRUE(waitForRevisionsAfter(tracked, 1));

    ErrorData why;
    EXPECT_TRUE(jobs.stopDeleteTrackingJob(id, &why)) << StringUtil::convertToUTF8(why.message);
    EXPECT_EQ(why.code, 0) << StringUtil::convertToUTF8(why.message);
    EXPECT_FALSE(fs::exists(folder / ".svn"));
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "a changed\n");
    EXPECT_FALSE(jobs.getTrackingJob(id).isValid());
}

} // namespace
