// What stops the core server's recording, told through a fake tray on the private test bus and
// answered in the job list and isInSync: once when it begins, once more when every job is up to
// date again.
#include "FakeWatchpost.h"
#include "hubworks/CoreServer.h"

#include "FakeServer.h"
#include "PrivateBus.h"
#include "RunProgram.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;
using namespace hubworks;

constexpr auto LIMIT = 60s;

std::wstring wide(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

std::string runSvn(const std::vector<std::string>& command)
{
    std::vector<std::string> arguments = command;
    if (arguments.front() == "svn")
        arguments.insert(arguments.begin() + 1, "--non-interactive");
    return chxtest::runProgramOrThrow(arguments);
}

class CoreServerNoticesTest : public ::testing::Test {
protected:
    CoreServerNoticesTest() { PathUtil::forgetCachedPaths(); }

    std::unique_ptr<CoreServer> startServer()
    {
        RecordingNotices::Options notices;
        notices.graceForRetried = 0ms;
        return std::make_unique<CoreServer>(wide(configFile), watchpost, CoreServer::ChangeReporter(), notices);
    }
    std::int32_t startTracking(CoreServer& server)
    {
        TestEnvironment::writeFile(folder / "a.txt", "a\n");
        std::int32_t id = 0;
        EXPECT_EQ(server.createTrackingJob(wide(folder), TrackingOptions(), id).code, 0);
        return id;
    }
    // Tracks the folder and its subfolders, as an installation configures it.
    std::int32_t startTrackingWithSubfolders(CoreServer& server)
    {
        TestEnvironment::writeFile(folder / "a.txt", "a\n");
        TrackingOptions withSubfolders;
        withSubfolders.getFilterList().setTrackRecursively(true);
        std::int32_t id = 0;
        EXPECT_EQ(server.createTrackingJob(wide(folder), withSubfolders, id).code, 0);
        return id;
    }
    // The user's own repository, checked out into the tracked folder.
    fs::path checkOutTheirProject() const
    {
        const fs::path project = folder / "their-project";
        runSvn({"svnadmin", "create", theirs.string()});
        runSvn({"svn", "checkout", "-q", "file://" + theirs.string(), project.string()});
        return project;
    }
    // A file made in the user's checkout `project`, reported as Watchpost reports it.
    void reportAChangeIn(CoreServer& running, const fs::path& project) const
    {
        TestEnvironment::writeFile(project / "src.c", "int v;\n");
        running.notifyCreated(wide(project / "src.c"), false);
        running.notifyChanged(wide(folder));
        running.waitForEvents();
    }
    // Every text shown, once `count` have been.
    std::vector<std::string> shownTexts(std::size_t count) const
    {
        EXPECT_TRUE(tray.waitForCalls(count, LIMIT));
        std::vector<std::string> texts;
        for (const auto& call : tray.callsOf("showInfo"))
            texts.push_back(call.args.at(0).asString());
        return texts;
    }

    // Whether the job is told as stopped, in every answer that carries it.
    static bool toldStopped(CoreServer& server, std::int32_t id, const fs::path& item)
    {
        const bool byId = server.getTrackingJob(id).isRecordingStopped();
        const bool inList = server.getAllTrackingJobs().at(0).isRecordingStopped();
        const bool byPath = server.getTrackingForJob(wide(item)).isRecordingStopped();
        const bool outOfSync = !server.isInSync(wide(item)).first;
        EXPECT_TRUE(byId == inList && inList == byPath && byPath == outOfSync) << byId << inList << byPath << outOfSync;
        return byId;
    }

    TestEnvironment environment;
    chxtest::PrivateBus bus;
    chxtest::FakeServer tray{chxtest::trayAddress()};
    fs::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path unplugged = environment.root() / "unplugged";
    fs::path folder = environment.root() / "docs";
    fs::path theirs = environment.root() / "their-repo";
    chxtest::FakeWatchpost watchpost;
};

const std::string everyFolderAgain =
    "<b>Changes in the tracked folders are recorded again.</b><br>What changed meanwhile is in the history.";

TEST_F(CoreServerNoticesTest, WatchpostNotStartedAgainIsToldOnceUntilItIsBackAndEveryJobIsUpToDate)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();
    EXPECT_FALSE(toldStopped(*server, id, folder / "a.txt"));

    watchpost.giveUp(L"Watchpost ended 5 times within 60 s.");
    watchpost.giveUp(L"Watchpost ended 5 times within 60 s.");
    EXPECT_TRUE(toldStopped(*server, id, folder / "a.txt"));
    EXPECT_TRUE(server->getTrackingJob(id).isActive());
    // Heard before it clears: a stop that clears unheard is never told.
    ASSERT_EQ(shownTexts(1).size(), 1u);
    TestEnvironment::writeFile(folder / "meanwhile.txt", "m\n");
    watchpost.comeBack();
    server->waitForEvents();
    EXPECT_FALSE(toldStopped(*server, id, folder / "meanwhile.txt"));
    EXPECT_EQ(shownTexts(2),
              (std::vector<std::string> {
                  "<b>Changes in the tracked folders are not being recorded.</b><br>Watchpost ended 5 times within "
                  "60 s.<br>Nothing is lost: what changes meanwhile is recorded then. To start it at once, log in "
                  "again.",
                  everyFolderAgain,
              }));
    // A paused job is paused, whatever else holds the recording up.
    watchpost.giveUp(L"Again.");
    ASSERT_TRUE(server->pauseTrackingJob(id));
    EXPECT_FALSE(server->getTrackingJob(id).isRecordingStopped());
}

TEST_F(CoreServerNoticesTest, ARepositoryThatCannotBeOpenedIsToldUntilTheSystemStartsOnItAgain)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();
    server.reset();
    fs::rename(repository, unplugged);

    server = startServer();
    EXPECT_TRUE(server->getTrackingJob(id).isRecordingStopped());
    EXPECT_EQ(shownTexts(1).at(0), "<b>Changes in the tracked folders are not being recorded.</b><br>The repository "
                                       + repository.string()
                                       + " is not there.<br>Connect the disk that holds it, or put the folder back, "
                                         "then log in again (or run &quot;dbus-send --session --print-reply "
                                         "--dest=com.quarnel.Chronodex.Signalbox /com/quarnel/Chronodex/ComTray "
                                         "com.quarnel.Chronodex.IComTray.delegateStartSystem&quot;, which Chronodex "
                                         "runs at log-in).");
    EXPECT_EQ(server->startSystem().code, ResultNoRepository);

    fs::rename(unplugged, repository);
    EXPECT_EQ(server->startSystem().code, 0);
    server->waitForEvents();
    EXPECT_FALSE(server->getTrackingJob(id).isRecordingStopped());
    EXPECT_EQ(shownTexts(2).at(1), everyFolderAgain);
}

// A data folder that cannot be written stops no recording: it is told in words of its own, and no
// tracked folder, not even one that holds the data folder, is shown as stopped.
TEST_F(CoreServerNoticesTest, AnUnwritableDataFolderIsToldInWordsOfItsOwnAndStopsNoFolder)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();
    // A folder that is not there cannot be written either, also by root, whom no mode stops.
    const fs::path dataFolder = folder / "data";
    server->checkDataFolder(dataFolder);
    EXPECT_EQ(shownTexts(1).at(0), "<b>Chronodex cannot write to its data folder " + dataFolder.string()
                                       + ".</b><br>Its log is not written, and tracking another folder, changing "
                                         "options and restoring fail (No such file or directory). Changes in the "
                                         "tracked folders are still recorded.<br>Make the folder writable for your "
                                         "user again; Chronodex uses it again as soon as it can write there.");
    EXPECT_FALSE(toldStopped(*server, id, folder / "a.txt"));
    server->checkDataFolder(dataFolder); // looked at again while it stays so: told once

    fs::create_directories(dataFolder);
    server->checkDataFolder(dataFolder);
    server->checkDataFolder(dataFolder);
    EXPECT_EQ(shownTexts(2).at(1), "<b>Chronodex can write to its data folder " + dataFolder.string()
                                       + " again.</b><br>Its log, the tracked folders' options and restores are kept "
                                         "there again.");
    EXPECT_EQ(tray.callsOf("showInfo").size(), 2u);
}

// The way a user meets it: the data folder of a running core server cannot be written (here a
// read-only mount over it, which stops root too) and is made writable again while the server
// runs; the server tells both without a restart.
TEST_F(CoreServerNoticesTest, TheRunningServerTellsThatItsDataFolderCanBeWrittenAgain)
{
    if (chxtest::runProgram({"unshare", "-m", "true"}).exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const fs::path dataFolder = configFile.parent_path();
    fs::create_directories(dataFolder);
    const std::string hubworksName(COM_CLASS_ComHubworks.busName);
    bus.installService(hubworksName, "/usr/bin/unshare",
                       {"-m", "sh", "-c", "mount --bind -o ro \"$1\" \"$1\" && exec \"$2\" -Embedding -configfile \"$3\"",
                        "sh", dataFolder.string(), CHX_HUBWORKS_PROGRAM, configFile.string()});
    auto proxy = sdbus::createProxy(sdbus::createSessionBusConnection(), hubworksName,
                                    std::string(COM_CLASS_ComHubworks.objectPath));
    std::int32_t jobs = 0, waiting = 0, youngest = 0;
    proxy->callMethod("getSystemState").onInterface("com.quarnel.Chronodex.IComHubworks").storeResultsTo(jobs, waiting, youngest);
    ASSERT_NE(shownTexts(1).at(0).find("Chronodex cannot write to its data folder " + dataFolder.string() + ".</b>"),
              std::string::npos) << shownTexts(1).at(0);

    const pid_t server = bus.processServing(hubworksName);
    ASSERT_NE(server, 0);
    chxtest::runProgramOrThrow(
        {"nsenter", "-t", std::to_string(server), "-m", "mount", "-o", "remount,bind,rw", dataFolder.string()});
    EXPECT_EQ(shownTexts(2).at(1), "<b>Chronodex can write to its data folder " + dataFolder.string()
                                       + " again.</b><br>Its log, the tracked folders' options and restores are kept "
                                         "there again.");
}

// Told in plain words: the repository folder as a path (a blank stays a blank, no URL), what is
// wrong and what to do first; the library's own words stay in the log.
TEST_F(CoreServerNoticesTest, ARecordingThatKeepsFailingIsToldOnceForItsFolderAndOnceWhenItIsCaughtUp)
{
    repository = environment.dataHome() / "Chronodex/my history";
    auto server = startServer();
    server->setCatchUpRetry({20ms, 200ms});
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();

    fs::rename(repository, unplugged);
    for (const char* name : {"b.txt", "c.txt"}) {
        TestEnvironment::writeFile(folder / name, "written meanwhile\n");
        server->notifyCreated(wide(folder / name), false);
    }
    EXPECT_EQ(shownTexts(1).at(0), "<b>Changes in " + folder.string() + " are not being recorded.</b><br>The repository "
                                       + repository.string()
                                       + " is not there.<br>Connect the disk that holds it, or put the folder back; "
                                         "recording then goes on by itself.");
    EXPECT_TRUE(server->getTrackingJob(id).isRecordingStopped());

    fs::rename(unplugged, repository);
    EXPECT_EQ(shownTexts(2).at(1), "<b>Changes in " + folder.string()
                                       + " are recorded again.</b><br>What changed meanwhile is in the history.");
    server->waitForEvents();
    EXPECT_EQ(tray.callsOf("showInfo").size(), 2u);
    EXPECT_FALSE(toldStopped(*server, id, folder / "b.txt"));
}

// The user stops tracking a folder whose recording keeps failing: its stop holds no more, so its
// notice goes, and it is not told as recorded again.
TEST_F(CoreServerNoticesTest, AFolderNoLongerTrackedTakesItsFailingRecordingsNoticeAlong)
{
    auto server = startServer();
    server->setCatchUpRetry({std::chrono::minutes(10), std::chrono::minutes(10)});
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();

    fs::rename(repository, unplugged);
    TestEnvironment::writeFile(folder / "b.txt", "written meanwhile\n");
    server->notifyCreated(wide(folder / "b.txt"), false);
    ASSERT_EQ(shownTexts(1).size(), 1u);
    fs::rename(unplugged, repository);
    ASSERT_TRUE(server->stopDeleteTrackingJob(id).first);
    EXPECT_EQ(shownTexts(2).at(1), "<b>Changes in " + folder.string() + " are no longer tracked.</b>");
    std::int32_t again = 0;
    ASSERT_EQ(server->createTrackingJob(wide(folder), TrackingOptions(), again).code, 0) << "tracked anew";
    server->waitForEvents();
    EXPECT_FALSE(server->getAllTrackingJobs().at(0).isRecordingStopped());
}

// The user's own checkout of another repository in a tracked folder: what is reported from it
// reaches neither that checkout nor that repository; the user hears once why its files are not in
// the history, and once more when it is a plain folder again, whose files are then recorded.
TEST_F(CoreServerNoticesTest, AUsersCheckoutInATrackedFolderIsLeftOutWithOneNoticeUntilItIsGone)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTrackingWithSubfolders(*server);
    const fs::path project = checkOutTheirProject();
    TestEnvironment::writeFile(project / "src0.c", "int v;\n");
    runSvn({"svn", "add", "-q", (project / "src0.c").string()});
    runSvn({"svn", "commit", "-q", "-m", "first", project.string()});
    TestEnvironment::writeFile(project / "src0.c", "int v;\nmore\n");
    TestEnvironment::writeFile(project / "src1.c", "/* not for the team yet */\n");

    server->notifyCreated(wide(project), false);
    server->notifyChanged(wide(project / "src0.c"));
    server->notifyCreated(wide(project / "src1.c"), false);
    fs::rename(folder / "a.txt", project / "moved-in.txt");
    server->notifyRenamed(wide(project / "moved-in.txt"), wide(folder / "a.txt"));
    server->notifyChanged(wide(folder));
    server->waitForEvents();

    const std::string told = shownTexts(1).at(0);
    EXPECT_EQ(told.rfind("<b>Changes in " + project.string() + " are not being recorded.</b><br>It is a Subversion "
                                                               "working copy of your own",
                         0),
              0u)
        << told;
    EXPECT_EQ(runSvn({"svnlook", "youngest", theirs.string()}), "1\n");
    EXPECT_EQ(runSvn({"svn", "status", "-q", project.string()}), "M       " + (project / "src0.c").string() + "\n");
    // The file moved into the checkout left the history; nothing of the checkout is in it.
    const std::string newest = runSvn({"svn", "ls", "-R", "file://" + repository.string() + folder.string()});
    EXPECT_EQ(newest, "") << newest;
    // The job records everything else: only the checkout in it is left out.
    EXPECT_FALSE(server->getTrackingJob(id).isRecordingStopped());
    EXPECT_TRUE(server->getTrackingJob(id).hasCheckoutLeftOut());

    // No longer a checkout: its files are recorded as any others.
    fs::remove_all(project / ".svn");
    server->notifyChanged(wide(folder));
    server->waitForEvents();
    EXPECT_EQ(shownTexts(2).at(1), "<b>Changes in " + project.string()
                                       + " are recorded again.</b><br>What changed meanwhile is in the history.");
    EXPECT_EQ(runSvn({"svn", "cat", "file://" + repository.string() + (project / "src0.c").string()}),
              "int v;\nmore\n");
    EXPECT_EQ(tray.callsOf("showInfo").size(), 2u);
    EXPECT_FALSE(server->getTrackingJob(id).isRecordingStopped());
    EXPECT_FALSE(server->getTrackingJob(id).hasCheckoutLeftOut());
}

// A tracked folder left in the configuration that lies in the user's checkout (tracked before
// such a folder was refused): nothing is written there at start or for its changes, and the job
// says why it records nothing.
TEST_F(CoreServerNoticesTest, AJobInsideAUsersCheckoutWritesNothingThere)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();
    server.reset();
    // The folder becomes part of the user's checkout, as the team's "docs".
    const fs::path team = environment.root() / "team-repo";
    runSvn({"svnadmin", "create", team.string()});
    fs::remove_all(folder / ".svn");
    runSvn({"svn", "checkout", "-q", "file://" + team.string(), environment.root().string()});
    runSvn({"svn", "add", "-q", folder.string()});
    runSvn({"svn", "commit", "-q", "-m", "team docs", environment.root().string()});

    server = startServer();
    TestEnvironment::writeFile(folder / "notes.txt", "team notes\n");
    TestEnvironment::writeFile(folder / "a.txt", "changed\n");
    server->notifyCreated(wide(folder / "notes.txt"), false);
    server->notifyChanged(wide(folder / "a.txt"));
    server->notifyChanged(wide(folder));
    server->waitForEvents();

    const std::string told = shownTexts(1).at(0);
    EXPECT_EQ(told.rfind("<b>Changes in " + folder.string() + " are not being recorded.</b><br>It lies in "
                             + environment.root().string() + ", a Subversion working copy of your own",
                         0),
              0u)
        << told;
    EXPECT_TRUE(server->getTrackingJob(id).isRecordingStopped());
    EXPECT_EQ(runSvn({"svnlook", "youngest", team.string()}), "1\n");
    EXPECT_EQ(runSvn({"svn", "status", "-q", folder.string()}), "M       " + (folder / "a.txt").string() + "\n");
    runSvn({"svn", "add", "-q", (folder / "notes.txt").string()});
    runSvn({"svn", "commit", "-q", "-m", "notes", environment.root().string()});
    EXPECT_EQ(runSvn({"svnlook", "youngest", team.string()}), "2\n");
    EXPECT_EQ(tray.callsOf("showInfo").size(), 1u);
}

} // namespace

namespace {

// A checkout told of once is not told again at every start while it stays the same checkout
// (still left out, the rest of the job recorded); one made again in its place is told again.
TEST_F(CoreServerNoticesTest, ACheckoutIsToldOnceNotAtEveryStartUntilItChanges)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTrackingWithSubfolders(*server);
    const fs::path project = checkOutTheirProject();
    reportAChangeIn(*server, project);
    const std::string stopShown = "<b>Changes in " + project.string() + " are not being recorded.</b>";
    ASSERT_EQ(shownTexts(1).at(0).rfind(stopShown, 0), 0u);

    for (int start = 0; start < 2; ++start) {
        server.reset();
        server = startServer();
        reportAChangeIn(*server, project);
        EXPECT_TRUE(server->getTrackingJob(id).hasCheckoutLeftOut()) << start;
        EXPECT_FALSE(server->isInSync(wide(project / "src.c")).first) << start;
    }
    EXPECT_EQ(tray.callsOf("showInfo").size(), 1u);

    // Checked out again: another checkout, told again.
    server.reset();
    fs::remove_all(project / ".svn");
    runSvn({"svn", "checkout", "-q", "--force", "file://" + theirs.string(), project.string()});
    server = startServer();
    reportAChangeIn(*server, project);
    const std::vector<std::string> texts = shownTexts(2);
    EXPECT_EQ(texts.at(1).rfind(stopShown, 0), 0u) << texts.at(1);
    EXPECT_EQ(runSvn({"svnlook", "youngest", theirs.string()}), "0\n");
}

// As on an installation: the folder holding the user's checkout is tracked and the core server
// ends before any tray runs. The notice nobody heard is told by the next start, once a tray runs,
// and counts as told from then on; a later start that finds the checkout gone tells that too,
// since the user heard of the stop.
TEST_F(CoreServerNoticesTest, ACheckoutNoTrayHeardIsToldByTheNextStartAndItsEndByALaterOne)
{
    tray.kill();
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTrackingWithSubfolders(*server);
    const fs::path project = checkOutTheirProject();
    const fs::path toldFile = configFile.parent_path() / "told-checkouts";
    const auto keptAsTold = [&] { return TestEnvironment::readFile(toldFile).find(project.string()) != std::string::npos; };
    reportAChangeIn(*server, project);
    EXPECT_TRUE(server->getTrackingJob(id).hasCheckoutLeftOut());
    EXPECT_FALSE(keptAsTold());
    server.reset();

    chxtest::FakeServer nextTray(chxtest::trayAddress());
    server = startServer();
    reportAChangeIn(*server, project);
    ASSERT_TRUE(nextTray.waitForCalls(1, LIMIT)) << "the checkout was never told";
    const std::string stopShown = "<b>Changes in " + project.string() + " are not being recorded.</b>";
    EXPECT_EQ(nextTray.callsOf("showInfo").at(0).args.at(0).asString().rfind(stopShown, 0), 0u);
    EXPECT_TRUE(chxtest::waitFor(keptAsTold, LIMIT));
    server.reset();

    server = startServer();
    reportAChangeIn(*server, project);
    fs::remove_all(project / ".svn");
    server->notifyChanged(wide(folder));
    server->waitForEvents();
    ASSERT_TRUE(nextTray.waitForCalls(2, LIMIT)) << "the end of the stop was not told";
    EXPECT_EQ(nextTray.callsOf("showInfo").at(1).args.at(0).asString(),
              "<b>Changes in " + project.string() + " are recorded again.</b><br>What changed meanwhile is in the history.");
    EXPECT_FALSE(server->getTrackingJob(id).hasCheckoutLeftOut());
}

// The user makes the tracked folder's parent a checkout of their own repository: the folder is a
// working copy of its own there and is recorded as before; the user hears once that their
// checkout holds it, and the job is no stop.
TEST_F(CoreServerNoticesTest, ATrackedFolderInsideAUsersCheckoutKeepsBeingRecorded)
{
    auto server = startServer();
    ASSERT_TRUE(server->createNewRepository(wide(repository)));
    const std::int32_t id = startTracking(*server);
    server->waitForEvents();
    const fs::path team = environment.root() / "team-repo";
    runSvn({"svnadmin", "create", team.string()});
    runSvn({"svn", "checkout", "-q", "--force", "file://" + team.string(), environment.root().string()});

    for (int start = 0; start < 2; ++start) {
        const std::string text = "changed " + std::to_string(start) + "\n";
        TestEnvironment::writeFile(folder / "a.txt", text);
        server->notifyChanged(wide(folder / "a.txt"));
        server->waitForEvents();
        EXPECT_EQ(runSvn({"svn", "cat", "file://" + repository.string() + (folder / "a.txt").string()}), text);
        EXPECT_FALSE(toldStopped(*server, id, folder / "a.txt"));
        EXPECT_TRUE(tray.waitForCalls(1, LIMIT));
        server.reset();
        server = startServer();
    }
    const std::vector<std::string> texts = shownTexts(1);
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.at(0).rfind("<b>Your checkout " + environment.root().string() + " holds the tracked folder "
                                    + folder.string() + ".</b>",
                                0),
              0u)
        << texts.at(0);
    EXPECT_EQ(runSvn({"svnlook", "youngest", team.string()}), "0\n");
    EXPECT_NE(runSvn({"svn", "status", "--depth", "immediates", environment.root().string()})
                  .find("?       " + folder.string() + "\n"),
              std::string::npos);
}

} // namespace
