// The built module, loaded by a test host as the file manager loads it, marking the files of a
// folder view: against the real stand-in core server for what gets the emblem, and against a
// fake one that answers late for what the file manager must never wait for.
#include "FakeServer.h"
#include "FolderView.h"
#include "ModuleHost.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "TrackedFolderSetup.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/SystemQuitMark.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::FakeValue;
using chxtest::FolderView;
using chxtest::ModuleHost;
using chxtest::TestEnvironment;
using testing::ElementsAre;
using testing::IsEmpty;

const std::vector<std::string> EMBLEM{"chronodex"};
constexpr auto LIMIT = 60s;

FileLocation emblemLocation(const fs::path& path) { return FileLocation(StringUtil::convertFromUTF8(path.string())); }

class EmblemModuleTest : public testing::Test {
protected:
    EmblemModuleTest() { PathUtil::forgetCachedPaths(); }

    fs::path configFile() const { return environment.dataHome() / "Chronodex/zb.xml"; }

    std::unique_ptr<ModuleHost> loadModule()
    {
        auto host = std::make_unique<ModuleHost>(CHX_PATHBADGE_MODULE);
        if (host->infoProvider() == nullptr)
            throw std::runtime_error("the module serves no info provider");
        return host;
    }

    static bool marked(const FolderView& view, const std::vector<fs::path>& paths)
    {
        for (const fs::path& path : paths) {
            if (view.emblemsOf(path) != EMBLEM)
                return false;
        }
        return true;
    }

    static bool unmarked(const FolderView& view, const std::vector<fs::path>& paths)
    {
        for (const fs::path& path : paths) {
            if (!view.emblemsOf(path).empty())
                return false;
        }
        return true;
    }

    TestEnvironment environment;
    fs::path folder = environment.root() / "docs";
};

// ---- against the real stand-in core server ----

class EmblemsOfATrackedFolder : public EmblemModuleTest {
protected:
    EmblemsOfATrackedFolder()
    {
        // Answers come in whatever time the loaded machine needs; the waiting rules are tested
        // against the fake server below.
        environment.setVariable("CHX_PATHBADGE_PATIENCE_MS", "60000");
        bus.emplace();
        bus->installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        for (const char* name : {"a.txt", "sub/b.txt", "run.log", "~lock.txt"})
            TestEnvironment::writeFile(folder / name, "text\n");
        TestEnvironment::writeFile(environment.root() / "outside/c.txt", "text\n");

        const fs::path repository = environment.dataHome() / "Chronodex/repository";
        chxtest::createRepositoryAndTrackLeavingOutLogs(admin, jobs, repository, folder);
    }

    std::vector<fs::path> shown() const
    {
        return {folder,           folder / "a.txt",    folder / "sub",     folder / "sub/b.txt", folder / "run.log",
                folder / "~lock.txt", folder / ".svn", folder / ".svn/wc.db", environment.root() / "outside",
                environment.root() / "outside/c.txt"};
    }

    std::optional<chxtest::PrivateBus> bus;
    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
};

TEST_F(EmblemsOfATrackedFolder, TrackedItemsCarryTheEmblemAndNothingElseDoes)
{
    const auto host = loadModule();
    FolderView view(host->infoProvider(), shown());
    view.open();
    const std::vector<fs::path> tracked{folder, folder / "a.txt", folder / "sub", folder / "sub/b.txt"};
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && marked(view, tracked); }, LIMIT));

    for (const fs::path& untracked : {folder / "run.log", folder / "~lock.txt", folder / ".svn", folder / ".svn/wc.db",
                                      environment.root() / "outside", environment.root() / "outside/c.txt"})
        EXPECT_THAT(view.emblemsOf(untracked), IsEmpty()) << untracked;
    EXPECT_EQ(view.strayCompletions(), 0);

    // Shown again (the folder opened a second time): every answer is known, nothing waits.
    FolderView again(host->infoProvider(), shown());
    again.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return again.settled(); }, LIMIT));
    EXPECT_TRUE(marked(again, tracked));
}

TEST_F(EmblemsOfATrackedFolder, AJobChangeIsShownWithoutReopeningTheFolder)
{
    const auto host = loadModule();
    FolderView view(host->infoProvider(), shown());
    view.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && marked(view, {folder / "sub/b.txt"}); }, LIMIT));

    // The core server writes the configuration file; the module forgets its answers and the
    // file manager asks again.
    ASSERT_EQ(jobs.excludeFromTracking(emblemLocation(folder / "sub/b.txt")).code, 0);
    ASSERT_TRUE(chxtest::runMainLoopUntil(
        [&] { return view.invalidationsOf(folder / "sub/b.txt") > 0 && view.settled() && marked(view, {folder / "a.txt"}); },
        LIMIT));
    EXPECT_THAT(view.emblemsOf(folder / "sub/b.txt"), IsEmpty());
    EXPECT_THAT(view.emblemsOf(folder / "a.txt"), ElementsAre("chronodex"));
}

TEST_F(EmblemsOfATrackedFolder, TheModuleLoadsNeitherQtNorGtkAndServesAnInfoAndAMenuProvider)
{
    const auto host = loadModule();
    ASSERT_EQ(host->types().size(), 2u);
    EXPECT_TRUE(g_type_is_a(host->types()[0], NAUTILUS_TYPE_INFO_PROVIDER));
    EXPECT_TRUE(g_type_is_a(host->types()[1], NAUTILUS_TYPE_MENU_PROVIDER));
    std::ifstream maps("/proc/self/maps");
    std::stringstream mapped;
    mapped << maps.rdbuf();
    EXPECT_THAT(mapped.str(), testing::Not(testing::HasSubstr("libQt")));
    EXPECT_THAT(mapped.str(), testing::Not(testing::HasSubstr("libgtk")));
}

// ---- against a fake core server ----

class EmblemsFromAFakeCoreServer : public EmblemModuleTest {
protected:
    EmblemsFromAFakeCoreServer() { core.answer("getTrackingJobByPath", {trackedFolderAnswer()}); }

    // The job that tracks the folder and everything in it.
    FakeValue trackedFolderAnswer() const
    {
        return FakeValue::list({1, folder.string(), 0, 0, 0, FakeValue::list({0, 1, 1, 0, ""})});
    }

    void setUpProduct() { TestEnvironment::writeFile(configFile(), "<zb/>\n"); }

    // Chronodex set up, its core server quit on purpose, and `paths` shown meanwhile: no answers.
    std::pair<std::unique_ptr<ModuleHost>, std::unique_ptr<FolderView>> showWhileQuit(const std::vector<fs::path>& paths)
    {
        setUpProduct();
        core.kill();
        SystemQuitMark::set(currentDataFolder());
        auto host = loadModule();
        auto view = std::make_unique<FolderView>(host->infoProvider(), paths);
        view->open();
        EXPECT_TRUE(chxtest::runMainLoopUntil([&] { return view->settled(); }));
        for (const fs::path& path : paths)
            EXPECT_THAT(view->emblemsOf(path), IsEmpty());
        return {std::move(host), std::move(view)};
    }

    std::vector<fs::path> files(int count) const
    {
        std::vector<fs::path> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(folder / ("file" + std::to_string(i) + ".txt"));
        return paths;
    }

    chxtest::PrivateBus bus;
    chxtest::FakeServer core{chxtest::coreServerAddress()};
};

TEST_F(EmblemsFromAFakeCoreServer, WithoutAConfigurationFileNoItemIsMarkedAndNothingIsAsked)
{
    const auto host = loadModule();
    FolderView view(host->infoProvider(), files(3));
    view.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled(); }));
    for (const fs::path& path : files(3))
        EXPECT_THAT(view.emblemsOf(path), IsEmpty());
    EXPECT_EQ(core.instancesCreated(), 0u);
    EXPECT_THAT(core.journal(), IsEmpty());
}

// A file manager open while Chronodex is installed and later removed (keeping the history, so the
// configuration stays): the emblems come without a restart, and go with the removal, after
// which nothing more is asked.
TEST_F(EmblemsFromAFakeCoreServer, EmblemsFollowTheInstallationAndTheRemovalWhileTheFileManagerRuns)
{
    const auto host = loadModule();
    FolderView view(host->infoProvider(), files(3));
    view.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled(); }));
    ASSERT_THAT(view.emblemsOf(files(3)[0]), IsEmpty());

    setUpProduct();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && marked(view, files(3)); }, LIMIT))
        << "the file manager was not asked again once Chronodex was set up";

    TestEnvironment::writeFile(fs::path(StringUtil::convertToUTF8(PathUtil::getRemovalMarkPath())), "removed\n");
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && unmarked(view, files(3)); }, LIMIT))
        << "the emblems stayed after the removal";
    const std::size_t asked = core.journal().size();
    FolderView again(host->infoProvider(), files(3));
    again.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return again.settled(); }));
    EXPECT_THAT(again.emblemsOf(files(3)[0]), IsEmpty());
    EXPECT_EQ(core.journal().size(), asked);
}

// Removed with its data and installed again while the file manager runs: the data folder goes
// while one of its files is still open (as the file manager's own log is, which keeps the removed
// folder alive), and is made again. The emblems go and come back without a restart.
TEST_F(EmblemsFromAFakeCoreServer, EmblemsFollowTheDataFolderThroughItsRemovalAndMakingAgain)
{
    setUpProduct();
    const auto host = loadModule();
    FolderView view(host->infoProvider(), files(3));
    view.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && marked(view, files(3)); }, LIMIT));

    const fs::path dataFolder = configFile().parent_path();
    std::ofstream held(dataFolder / "held.log");
    ASSERT_TRUE(held.is_open());
    fs::remove_all(dataFolder);
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && unmarked(view, files(3)); }, LIMIT))
        << "the emblems stayed after the data folder went";

    setUpProduct();
    EXPECT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && marked(view, files(3)); }, LIMIT))
        << "the emblems did not come back once the data folder was made again";
}

// The installation quits the core server on its way and starts it at its end. What the file manager
// showed meanwhile the quit server could not answer, and the module starts no server that was quit
// on purpose: those files get their emblems once it is back, without a restart.
TEST_F(EmblemsFromAFakeCoreServer, FilesShownWhileTheCoreServerWasQuitGetTheirEmblemsWhenItStarts)
{
    const auto [host, view] = showWhileQuit(files(3));

    chxtest::FakeServer started(chxtest::coreServerAddress());
    started.answer("getTrackingJobByPath", {trackedFolderAnswer()});
    EXPECT_TRUE(chxtest::runMainLoopUntil([&] { return view->settled() && marked(*view, files(3)); }, LIMIT))
        << "the files were not asked again once the core server had started";
}

// A core server takes its name before it serves (it starts watching the tracked folders first):
// the questions asked at its start may outlast their time-out. Those files are asked again while
// it runs, not only at its next start, which may never come.
TEST_F(EmblemsFromAFakeCoreServer, FilesAStartingCoreServerAnsweredTooLateAreAskedAgain)
{
    environment.setVariable("CHX_PATHBADGE_CALL_TIMEOUT_MS", "300");
    const auto [host, view] = showWhileQuit(files(3));

    // Nothing is asked before the main loop hears of the start: the scripts are in place first.
    chxtest::FakeServer started(chxtest::coreServerAddress());
    started.answer("getTrackingJobByPath", {trackedFolderAnswer()});
    started.delay("getTrackingJobByPath", 1500ms);
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return !started.callsOf("getTrackingJobByPath").empty(); }, LIMIT));
    started.delay("getTrackingJobByPath", 0ms);
    EXPECT_TRUE(chxtest::runMainLoopUntil([&] { return view->settled() && marked(*view, files(3)); }, LIMIT))
        << "the files the starting core server answered too late were not asked again";
}

TEST_F(EmblemsFromAFakeCoreServer, AHungCoreServerNeverHoldsUpTheFileManagerAndEmblemsFollowTheAnswers)
{
    setUpProduct();
    environment.setVariable("CHX_PATHBADGE_CALL_TIMEOUT_MS", "60000");
    core.delay("getTrackingJobByPath", 1500ms);
    const auto host = loadModule();
    FolderView view(host->infoProvider(), files(4));
    chxtest::StallMeter stalls;
    view.open();

    // The file manager goes through the whole folder long before the first answer.
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled(); }));
    // Each file gets its emblem once its answer arrived, asked again by the file manager.
    ASSERT_TRUE(chxtest::runMainLoopUntil(
        [&] {
            for (const fs::path& path : files(4)) {
                if (view.emblemsOf(path) != EMBLEM)
                    return false;
            }
            return view.settled();
        },
        LIMIT));
    for (const fs::path& path : files(4))
        EXPECT_GE(view.invalidationsOf(path), 1) << path;
    EXPECT_EQ(view.strayCompletions(), 0);
    // A blocked main loop would have stood still for a whole answer (1.5 s).
    EXPECT_LT(stalls.longest(), 500ms);
}

// Browsing into a folder: the answer about the folder, shown first, decides its items, which the
// file manager then gets at once, without a call each.
TEST_F(EmblemsFromAFakeCoreServer, AFoldersOwnAnswerAnswersItsItemsAtOnce)
{
    setUpProduct();
    environment.setVariable("CHX_PATHBADGE_PATIENCE_MS", "60000");
    for (const fs::path& path : files(20))
        TestEnvironment::writeFile(path, "text\n");
    std::vector<fs::path> shown = files(20);
    shown.insert(shown.begin(), folder);
    const auto host = loadModule();
    FolderView view(host->infoProvider(), shown);
    view.open();

    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.settled() && marked(view, shown); }, LIMIT));
    EXPECT_EQ(core.callsOf("getTrackingJobByPath").size(), 1u);
    EXPECT_EQ(view.updatesAnsweredLater(), 1);
}

// Updates of other views wait behind other calls on the worker: an answer that decides them
// completes them in the same turn, not after those calls.
TEST_F(EmblemsFromAFakeCoreServer, AnAnswerCompletesEveryUpdateItDecidesAtOnce)
{
    setUpProduct();
    environment.setVariable("CHX_PATHBADGE_PATIENCE_MS", "60000");
    environment.setVariable("CHX_PATHBADGE_CALL_TIMEOUT_MS", "60000");
    core.delay("getTrackingJobByPath", 1000ms);
    const fs::path first = folder / "a.txt";
    const fs::path elsewhere = environment.root() / "other/x.txt";
    const fs::path neighbour = folder / "c.txt";
    for (const fs::path& path : {first, elsewhere, neighbour})
        TestEnvironment::writeFile(path, "text\n");
    const auto host = loadModule();
    // Asked in this order: the neighbour's request is queued behind the call for `elsewhere`.
    FolderView firstView(host->infoProvider(), {first});
    FolderView elsewhereView(host->infoProvider(), {elsewhere});
    FolderView neighbourView(host->infoProvider(), {neighbour});
    firstView.open();
    elsewhereView.open();
    neighbourView.open();

    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return firstView.settled(); }, LIMIT));
    EXPECT_TRUE(neighbourView.settled());
    EXPECT_EQ(neighbourView.emblemsOf(neighbour), EMBLEM);
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return elsewhereView.settled(); }, LIMIT));
    EXPECT_EQ(core.callsOf("getTrackingJobByPath").size(), 2u);
    EXPECT_EQ(firstView.strayCompletions() + elsewhereView.strayCompletions() + neighbourView.strayCompletions(), 0);
}

TEST_F(EmblemsFromAFakeCoreServer, ACancelledUpdateIsNeverCompletedAndItsAnswerIsKept)
{
    setUpProduct();
    environment.setVariable("CHX_PATHBADGE_PATIENCE_MS", "60000");
    core.delay("getTrackingJobByPath", 500ms);
    const auto host = loadModule();
    FolderView view(host->infoProvider(), files(1));
    view.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.hasUpdateInProgress(); }));
    view.cancelInProgress();

    // The same file shown again waits for the same answer, which the cancelled update never gets.
    FolderView again(host->infoProvider(), files(1));
    again.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return again.settled() && !again.emblemsOf(files(1)[0]).empty(); }, LIMIT));
    EXPECT_EQ(view.completions(), 0);
    EXPECT_EQ(view.strayCompletions(), 0);
    EXPECT_THAT(view.emblemsOf(files(1)[0]), IsEmpty());
    EXPECT_EQ(core.callsOf("getTrackingJobByPath").size(), 1u);
}

TEST_F(EmblemsFromAFakeCoreServer, ShutdownWithACallInFlightEndsTheWorkAndNeverCallsBack)
{
    setUpProduct();
    environment.setVariable("CHX_PATHBADGE_PATIENCE_MS", "60000");
    environment.setVariable("CHX_PATHBADGE_CALL_TIMEOUT_MS", "60000");
    core.delay("getTrackingJobByPath", 1500ms);
    const auto host = loadModule();
    FolderView view(host->infoProvider(), files(1));
    view.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return view.hasUpdateInProgress(); }));
    ASSERT_TRUE(core.waitForCalls(1));

    host->shutdown();
    // Whatever was under way is over: nothing reaches the file manager afterwards.
    chxtest::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(view.completions(), 0);
    EXPECT_EQ(view.strayCompletions(), 0);

    FolderView after(host->infoProvider(), files(2));
    after.open();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return after.settled(); }));
    EXPECT_THAT(after.emblemsOf(files(2)[1]), IsEmpty());
}

} // namespace
