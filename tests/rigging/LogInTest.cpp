// The log-ins after `chronodex-setup install` (staged in a folder of the test): the session ends
// with every program on its bus, files are changed meanwhile, and a new session starts with a new
// bus that finds the services where the installation registered them for the user. What the
// log-in runs then has the changes recorded, with nobody running the setup again.
#include "FolderComparison.h"
#include "ProcessState.h"
#include "StagedInstallation.h"
#include "WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/UserInstanceLock.h"
#include "platform/dbus/SessionInstance.h"

#include <filesystem>
#include <optional>
#include <string>

using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds LIMIT{60};

class LogInTest : public chxtest::StagedInstallation {
protected:
    // The session's bus ends, and every program it started with it.
    void endSession() { bus.stop(); }

    chxtest::PrivateBus& startNewSession()
    {
        nextSession.emplace(environment.dataHome() / "dbus-1/services");
        return *nextSession;
    }

    // Runs the autostart entry as the desktop's launcher runs it at log-in.
    void runAutostartEntry() const { chxtest::runProgramOrThrow({"gio", "launch", autostartEntry.string()}); }

    // Whether a Signalbox with its icon runs in the session of DBUS_SESSION_BUS_ADDRESS: it holds
    // the user's tray lock of that session (one without the icon holds none and ends when idle).
    static bool trayIconShown()
    {
        return !platform::UserInstanceLock::tryAcquireAt(
                    platform::UserInstanceLock::lockFileOf("CHX-Tray-", platform::dbus::sessionBusId()))
                    .has_value();
    }

    std::string differences() const
    {
        return chxtest::differencesFromNewestRevision(repository, trackedFolder, environment.tempDir() / "exported");
    }
    bool waitUntilRecorded() const
    {
        return chxtest::waitFor([&] { return differences().empty(); }, LIMIT, std::chrono::milliseconds(500));
    }

    fs::path autostartEntry = environment.configHome() / "autostart/chronodex.desktop";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path trackedFolder = environment.home() / "Desktop/My Tracked Folder";
    std::optional<chxtest::PrivateBus> nextSession;
};

TEST_F(LogInTest, WithoutAUserManagerTheAutostartEntryRecordsWhatChangedWhileLoggedOut)
{
    systemd.reset();
    const auto installed = setup({"install"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_THAT(installed.output, HasSubstr("Chronodex will start at log-in: " + autostartEntry.string()));
    ASSERT_TRUE(fs::exists(autostartEntry)) << installed.output;
    EXPECT_EQ(chxtest::runProgram({"desktop-file-validate", autostartEntry.string()}).output, "");
    chxtest::TestEnvironment::writeFile(trackedFolder / "before.txt", "recorded in the first session\n");
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    endSession();
    chxtest::TestEnvironment::writeFile(trackedFolder / "before.txt", "changed while logged out\n");
    chxtest::TestEnvironment::writeFile(trackedFolder / "offline/made.txt", "made while logged out\n");

    chxtest::PrivateBus& session = startNewSession();
    runAutostartEntry();
    ASSERT_TRUE(chxtest::waitFor([&] { return session.processServing(std::string(COM_CLASS_ComEventAdapter.busName)) != 0; },
                                 LIMIT))
        << "nothing watches the tracked folder after the log-in";
    // The configuration shows the tray icon: the log-in brought up Signalbox with it, once.
    EXPECT_TRUE(chxtest::waitFor(trayIconShown, LIMIT)) << "no tray after the log-in";
    const pid_t tray = session.processServing(std::string(COM_CLASS_ComTray.busName));
    EXPECT_NE(tray, 0);
    runAutostartEntry();
    EXPECT_EQ(session.processServing(std::string(COM_CLASS_ComTray.busName)), tray);
    EXPECT_TRUE(waitUntilRecorded()) << differences();
    chxtest::TestEnvironment::writeFile(trackedFolder / "after.txt", "made after the log-in\n");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
}

TEST_F(LogInTest, ARepairPutsTheAutostartEntryBackAndTheRemovalTakesIt)
{
    systemd.reset();
    ASSERT_EQ(setup({"install"}).exitCode, 0);
    fs::remove(autostartEntry);

    const auto repaired = setup({"install"});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.output;
    EXPECT_TRUE(fs::exists(autostartEntry)) << repaired.output;

    const auto removed = setup({"uninstall", "--keep-data"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_THAT(removed.output, HasSubstr("Chronodex no longer starts at log-in: " + autostartEntry.string()));
    EXPECT_FALSE(fs::exists(autostartEntry));
}

// With a user manager the units start the core server and Watchpost at log-in, but nothing of
// theirs can bring up the tray (a unit has no display when the user manager starts): the same
// autostart entry does, and its start of the system finds the units' core server running.
TEST_F(LogInTest, WithAUserManagerTheAutostartEntryIsWrittenForTheTray)
{
    const auto installed = setup({"install"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_THAT(installed.output, HasSubstr("systemd user units, which start at log-in"));
    EXPECT_THAT(installed.output, HasSubstr("Chronodex will start at log-in: " + autostartEntry.string()));
    EXPECT_EQ(chxtest::runProgram({"desktop-file-validate", autostartEntry.string()}).output, "");
    EXPECT_THAT(chxtest::TestEnvironment::readFile(autostartEntry), HasSubstr("--dest=com.quarnel.Chronodex.Signalbox"));
}

} // namespace
