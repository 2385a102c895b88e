// The lookglass program started by the bus (as Signalbox's menu and the file manager's menu
// start it) and by the user, seen from outside on the virtual display: every request gets a
// process of its own, a call is answered before its page or dialog shows, a request for the tag
// dialog alone shows no main window, and closing the window ends the process.
#include "BackgroundProgram.h"
#include "PrivateBus.h"
#include "ProcessState.h"
#include "TestEnvironment.h"
#include "TopLevelWindows.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/LookglassWindows.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string MAIN_WINDOW_TITLE = "Chronodex by Quarnel";
const std::string TAG_DIALOG_TITLE = "Tag files - Chronodex";
// Programs start slowly on a loaded machine; nothing here depends on how long it takes.
constexpr auto LIMIT = 60s;

class LookglassProgramTest : public testing::Test {
protected:
    LookglassProgramTest()
    {
        bus.installService(std::string(COM_CLASS_ComGUI.busName), CHX_LOOKGLASS_PROGRAM, {"-Embedding"});
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
    }

    ~LookglassProgramTest() override
    {
        // The bus ends the processes it started; the windows go with them.
        for (const auto& window : windows.shown())
            windows.requestClose(window.id);
    }

    std::set<pid_t> mainWindowProcesses() const
    {
        std::set<pid_t> processes;
        for (const auto& window : windows.shownWithTitle(MAIN_WINDOW_TITLE))
            processes.insert(window.pid);
        return processes;
    }
    bool waitForMainWindows(std::size_t count)
    {
        return chxtest::waitFor([&] { return mainWindowProcesses().size() == count; }, LIMIT);
    }
    pid_t servingLookglass() const { return bus.processServing(std::string(COM_CLASS_ComGUI.busName)); }

    // Closes the window as its frame would and waits until its process has ended.
    bool closeAndWaitForEnd(const chxtest::TopLevelWindow& window)
    {
        windows.requestClose(window.id);
        return chxtest::waitFor([&] { return !chxtest::processRuns(window.pid); }, LIMIT);
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    chxtest::TopLevelWindows windows;
};

TEST_F(LookglassProgramTest, TwoRequestsGiveTwoProcessesEachWithItsWindow)
{
    GUIDelegate first;
    first.showFoldersManagement();
    ASSERT_TRUE(waitForMainWindows(1)) << "the bus did not start Lookglass";
    // The first client took the server: nobody serves the name until the next request.
    EXPECT_EQ(servingLookglass(), 0);

    GUIDelegate second;
    second.showConfiguration();
    ASSERT_TRUE(waitForMainWindows(2)) << "the second request reached the first process";

    // Each client keeps talking to its own process.
    first.showConfiguration();
    second.showHistoryBrowser(FileLocation());
    EXPECT_EQ(mainWindowProcesses().size(), 2u);
}

TEST_F(LookglassProgramTest, ClosingTheWindowEndsTheProcessWhileItsClientStillHoldsIt)
{
    GUIDelegate gui;
    gui.showConfiguration();
    ASSERT_TRUE(waitForMainWindows(1));
    const auto window = windows.shownWithTitle(MAIN_WINDOW_TITLE).front();
    ASSERT_NE(window.pid, 0);

    ASSERT_TRUE(closeAndWaitForEnd(window)) << "the process outlived its window";
    // The delegate finds its server gone and has the bus start a new one.
    gui.showFoldersManagement();
    ASSERT_TRUE(waitForMainWindows(1));
    EXPECT_NE(*mainWindowProcesses().begin(), window.pid);
}

// The core server stops answering (kill -STOP) while the window's question about what changed
// elsewhere is under way, and the user closes the window: the process ends with its window, not
// when the core server answers.
TEST_F(LookglassProgramTest, ClosingTheWindowEndsTheProcessWhileTheCoreServerDoesNotAnswer)
{
    GUIDelegate gui;
    gui.showFoldersManagement();
    ASSERT_TRUE(waitForMainWindows(1));
    const auto window = windows.shownWithTitle(MAIN_WINDOW_TITLE).front();
    ASSERT_NE(window.pid, 0);
    const std::string coreServerName(COM_CLASS_ComHubworks.busName);
    ASSERT_TRUE(chxtest::waitFor([&] { return bus.processServing(coreServerName) != 0; }, LIMIT))
        << "the tracked folders page did not reach the core server";
    const pid_t coreServer = bus.processServing(coreServerName);
    ASSERT_TRUE(chxtest::signalProcess(coreServer, SIGSTOP));
    // The window asks every 3 s: after 4.5 s a question waits for the stopped core server.
    std::this_thread::sleep_for(4500ms);
    windows.requestClose(window.id);
    // Well below the 25 s a call waits for its answer.
    const bool ended = chxtest::waitFor([&] { return !chxtest::processRuns(window.pid); }, 10s);
    chxtest::signalProcess(coreServer, SIGCONT);
    EXPECT_TRUE(ended) << "the process waited for the core server's answer after its window closed";
}

// What the removal and the end of a run do: every Lookglass of the session closes when asked,
// the one whose client still holds it, the one a user started and the one showing a modal
// dialog, and none is left.
TEST_F(LookglassProgramTest, EveryLookglassOfTheSessionClosesWhenAsked)
{
    const fs::path folder = environment.root() / "docs";
    chxtest::TestEnvironment::writeFile(folder / "report.txt", "first draft\n");
    const auto wide = [](const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); };
    {
        SystemAdminDelegate admin;
        ASSERT_TRUE(admin.createNewRepository(FileLocation(wide(environment.dataHome() / "Chronodex/repository"))));
        TrackingJobManagerDelegate jobs;
        int id = 0;
        ASSERT_EQ(jobs.createTrackingJob(FileLocation(wide(folder)), TrackingOptions(), id).code, 0);
    }
    GUIDelegate pages;
    pages.showFoldersManagement();
    ASSERT_TRUE(waitForMainWindows(1));
    GUIDelegate tagging;
    tagging.showTagDialog(FileLocation(wide(folder / "report.txt")));
    ASSERT_TRUE(chxtest::waitFor([&] { return windows.shownWithTitle(TAG_DIALOG_TITLE).size() == 1; }, LIMIT));
    chxtest::BackgroundProgram started({CHX_LOOKGLASS_PROGRAM});
    ASSERT_TRUE(waitForMainWindows(2));
    std::set<pid_t> processes = mainWindowProcesses();
    processes.insert(windows.shownWithTitle(TAG_DIALOG_TITLE).front().pid);
    ASSERT_EQ(processes.size(), 3u);

    const LookglassWindowsClosed closed = closeLookglassWindows(LIMIT);
    EXPECT_EQ(closed.found, 3u);
    EXPECT_EQ(closed.terminated, 0u) << "a Lookglass did not close when asked";
    EXPECT_EQ(closed.left, 0u);
    for (const pid_t process : processes)
        EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(process); }, LIMIT)) << process;
    EXPECT_EQ(closeLookglassWindows(LIMIT).found, 0u);
}

TEST_F(LookglassProgramTest, AUserStartedLookglassShowsItsWindowAndServesTheFirstRequest)
{
    chxtest::BackgroundProgram started({CHX_LOOKGLASS_PROGRAM});
    // Without any request the tracked folders page shows after a moment.
    ASSERT_TRUE(waitForMainWindows(1)) << "the window never showed";
    EXPECT_EQ(*mainWindowProcesses().begin(), started.pid());
    ASSERT_TRUE(chxtest::waitFor([&] { return servingLookglass() == started.pid(); }, LIMIT));

    GUIDelegate first;
    first.showHistoryBrowser(FileLocation());
    EXPECT_EQ(servingLookglass(), 0) << "the name was kept after the first client";
    EXPECT_EQ(mainWindowProcesses(), std::set<pid_t>{started.pid()}) << "the request started another process";

    GUIDelegate second;
    second.showFoldersManagement();
    ASSERT_TRUE(waitForMainWindows(2));
}

TEST_F(LookglassProgramTest, EmptyTagRequestStillShowsTheWindowAfterTheStartDelay)
{
    GUIDelegate gui;
    gui.showTagDialog(FileLocation());
    ASSERT_TRUE(waitForMainWindows(1)) << "a process started for nothing shows its tracked folders";
    EXPECT_TRUE(windows.shownWithTitle(TAG_DIALOG_TITLE).empty());
}

TEST_F(LookglassProgramTest, TagRequestShowsOnlyTheDialogAndAnswersBeforeItCloses)
{
    const fs::path folder = environment.root() / "docs";
    chxtest::TestEnvironment::writeFile(folder / "report.txt", "first draft\n");
    const auto wide = [](const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); };
    {
        SystemAdminDelegate admin;
        ASSERT_TRUE(admin.createNewRepository(FileLocation(wide(environment.dataHome() / "Chronodex/repository"))));
        TrackingJobManagerDelegate jobs;
        int id = 0;
        ASSERT_EQ(jobs.createTrackingJob(FileLocation(wide(folder)), TrackingOptions(), id).code, 0);
    }

    GUIDelegate gui;
    // The dialog is modal in Lookglass: had it run inside the call, the call would wait for it.
    gui.showTagDialog(FileLocation(wide(folder / "report.txt")));
    ASSERT_TRUE(chxtest::waitFor([&] { return windows.shownWithTitle(TAG_DIALOG_TITLE).size() == 1; }, LIMIT))
        << "the tag dialog never showed";
    const auto dialog = windows.shownWithTitle(TAG_DIALOG_TITLE).front();

    // The main window's own start delay has long passed once the dialog stands; it stays hidden.
    EXPECT_FALSE(chxtest::waitFor([&] { return !mainWindowProcesses().empty(); }, 2s))
        << "the main window showed for a tag request";
    ASSERT_NE(dialog.pid, 0);
    EXPECT_TRUE(closeAndWaitForEnd(dialog)) << "a process started only for the dialog outlived it";
}

} // namespace
