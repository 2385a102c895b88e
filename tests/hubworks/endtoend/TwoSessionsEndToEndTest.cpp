// Two log-ins of one user at the same time: two session buses, one home and data folder. The core
// server and Watchpost run once, in the session that started them; the other session's bus starts
// them in vain (as the autostart entry does at its log-in), they end at once, every change is
// recorded once, and that session's window learns that Chronodex runs in another session. Once
// the first session ends, or its core server is killed, the second one's Signalbox starts the
// system there: the core server and Watchpost together, never one in each session.
#include "EndToEndTest.h"
#include "RunProgram.h"

#include "platform/dbus/SessionInstance.h"
#include "zbcommon/ExitStatus.h"
#include "zbcommon/InstanceLockFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

class TwoSessionsEndToEndTest : public chxtest::EndToEndTest {
protected:
    TwoSessionsEndToEndTest()
    {
        bus.installService(watchpostName, CHX_WATCHPOST_PROGRAM, {"-Embedding"});
        otherSession.installService(hubworksName, CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        otherSession.installService(watchpostName, CHX_WATCHPOST_PROGRAM, {"-Embedding"});
        useSession(bus);
        std::filesystem::create_directories(folder);
    }

    // The delegates of this process talk to the bus of `session`.
    static void useSession(const chxtest::PrivateBus& session)
    {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
    }

    // A start of `name` by the bus of `session`, as any caller's first call makes one.
    static chxtest::ProgramResult startByBus(const chxtest::PrivateBus& session, const std::string& name)
    {
        return chxtest::runProgram({"dbus-send", "--session", "--print-reply", "--reply-timeout=120000",
                                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.StartServiceByName", "string:" + name, "uint32:0"},
                                   {{"DBUS_SESSION_BUS_ADDRESS", session.address()}});
    }

    // What the autostart entry runs at log-in in `session`.
    static chxtest::ProgramResult logIn(const chxtest::PrivateBus& session)
    {
        return chxtest::runProgram({"dbus-send", "--session", "--print-reply", "--reply-timeout=120000",
                                    "--dest=" + std::string(COM_CLASS_ComTray.busName),
                                    std::string(COM_CLASS_ComTray.objectPath),
                                    std::string(COM_CLASS_ComTray.interfaceName) + ".delegateStartSystem"},
                                   {{"DBUS_SESSION_BUS_ADDRESS", session.address()}});
    }

    void recordInTheFirstSession()
    {
        const ErrorData created = trackWithSubfolders();
        ASSERT_EQ(created.code, 0) << narrow(created.message);
        ASSERT_EQ(admin.startSystem().code, 0);
        ASSERT_TRUE(chxtest::waitFor([&] { return bus.processServing(watchpostName) != 0; }, LIMIT));
        ASSERT_TRUE(waitUntilRecorded()) << differences();
    }

    // The processes of `program` that run for the session at `address`.
    static int processesOf(const fs::path& program, const std::string& address)
    {
        int count = 0;
        std::error_code error;
        for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
            std::error_code unreadable;
            if (fs::read_symlink(process.path() / "exe", unreadable) != program)
                continue;
            std::ifstream environ(process.path() / "environ", std::ios::binary);
            const std::string variables((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
            if (variables.find("DBUS_SESSION_BUS_ADDRESS=" + address + '\0') != std::string::npos)
                ++count;
        }
        return count;
    }

    int revisionsOf(const fs::path& file) const
    {
        const std::string log = chxtest::runProgramOrThrow(
            {"svn", "log", "-q", "--non-interactive", "file://" + repository.string() + file.string()});
        int count = 0;
        for (std::size_t at = log.find("\nr"); at != std::string::npos; at = log.find("\nr", at + 1))
            ++count;
        return count;
    }

    // The second log-in's Signalbox hears that Chronodex runs in the first session, and waits.
    void logInWhileTheFirstSessionRecords()
    {
        otherSession.installService(std::string(COM_CLASS_ComTray.busName), CHX_SIGNALBOX_PROGRAM, {"-Embedding"});
        recordInTheFirstSession();
        const chxtest::ProgramResult loggedIn = logIn(otherSession);
        EXPECT_EQ(loggedIn.exitCode, 0) << loggedIn.output;
        ASSERT_NE(loggedIn.output.find("Chronodex runs in another session of this user"), std::string::npos)
            << loggedIn.output;
        EXPECT_EQ(otherSession.processServing(hubworksName), 0);
    }

    // The second session runs the core server and Watchpost and records.
    void expectTheSecondSessionRecords()
    {
        EXPECT_TRUE(chxtest::waitFor([&] {
            return otherSession.processServing(hubworksName) != 0 && otherSession.processServing(watchpostName) != 0;
        }, LIMIT)) << "the second session did not start the system";
        const fs::path written = folder / "written once the second session took over.txt";
        TestEnvironment::writeFile(written, "recorded\n");
        EXPECT_TRUE(waitUntilRecorded()) << differences();
        EXPECT_EQ(revisionsOf(written), 1);
    }

    const std::string hubworksName{COM_CLASS_ComHubworks.busName};
    const std::string watchpostName{COM_CLASS_ComEventAdapter.busName};
    chxtest::PrivateBus otherSession;
};

TEST_F(TwoSessionsEndToEndTest, OnlyTheFirstSessionRecordsAndTheOtherIsToldSo)
{
    recordInTheFirstSession();

    // The other log-in's start of the core server fails at once, not at the bus's time-out (the
    // bus waits that long for a program that ends with status 0 without serving), and so does a
    // Watchpost started there by hand.
    const chxtest::ProgramResult started = startByBus(otherSession, hubworksName);
    EXPECT_NE(started.exitCode, 0);
    EXPECT_NE(started.output.find("org.freedesktop.DBus.Error.Spawn.ChildExited"), std::string::npos)
        << started.output;
    const chxtest::ProgramResult watchpost = chxtest::runProgram(
        {"timeout", "60", CHX_WATCHPOST_PROGRAM, "-Embedding"}, {{"DBUS_SESSION_BUS_ADDRESS", otherSession.address()}});
    EXPECT_EQ(watchpost.exitCode, EXIT_RUNS_IN_ANOTHER_SESSION) << watchpost.output;
    EXPECT_NE(watchpost.output.find("Chronodex runs in another session"), std::string::npos) << watchpost.output;
    EXPECT_EQ(otherSession.processServing(hubworksName), 0);
    EXPECT_EQ(otherSession.processServing(watchpostName), 0);
    EXPECT_TRUE(chxtest::waitFor([&] {
        return processesOf(CHX_HUBWORKS_PROGRAM, otherSession.address()) == 0
            && processesOf(CHX_WATCHPOST_PROGRAM, otherSession.address()) == 0;
    }, LIMIT)) << "a second core server or Watchpost still runs";

    TestEnvironment::writeFile(folder / "written after the second log-in.txt", "once\n");
    ASSERT_TRUE(waitUntilRecorded()) << differences();
    EXPECT_EQ(revisionsOf(folder / "written after the second log-in.txt"), 1);
    EXPECT_NE(bus.processServing(hubworksName), 0);
    EXPECT_NE(bus.processServing(watchpostName), 0);

    // What each session's window learns before it shows anything.
    const auto lockFiles = serverLockFiles(environment.dataHome() / "Chronodex");
    useSession(otherSession);
    EXPECT_TRUE(platform::dbus::runsInAnotherSession(lockFiles));
    useSession(bus);
    EXPECT_FALSE(platform::dbus::runsInAnotherSession(lockFiles));
}

// The second log-in's Signalbox hears why nothing starts there and waits; once the first session
// has ended (its bus gone, and every program with it), it starts the system in its own session,
// which records from then on.
TEST_F(TwoSessionsEndToEndTest, TheSecondSessionStartsRecordingOnceTheFirstHasEnded)
{
    logInWhileTheFirstSessionRecords();
    // An expected situation: no ERROR line says it.
    const std::string trayLog = TestEnvironment::readFile(environment.dataHome() / "Chronodex/CHX-TrayIcon.log");
    EXPECT_EQ(trayLog.find("ERROR"), std::string::npos) << trayLog;
    bus.stop();
    expectTheSecondSessionRecords();
}

// The user quit the system in the first session on purpose and then logged out there: the
// quit was that session's, so the waiting session starts the system as it said it would.
TEST_F(TwoSessionsEndToEndTest, TheSecondSessionStartsRecordingOnceTheFirstHasEndedAlsoAfterAQuitThere)
{
    logInWhileTheFirstSessionRecords();
    admin.quitHubworks();
    ASSERT_TRUE(chxtest::waitFor([&] { return bus.processServing(hubworksName) == 0; }, LIMIT));
    bus.stop();
    expectTheSecondSessionRecords();
}

// The first session's core server is killed while the second waits: the second session takes
// over the core server and Watchpost, the first session's Watchpost ends instead of holding its
// lock, and the second session records.
TEST_F(TwoSessionsEndToEndTest, AKilledCoreServerHasTheWaitingSessionTakeOverBoth)
{
    logInWhileTheFirstSessionRecords();
    const pid_t firstServer = bus.processServing(hubworksName);
    ASSERT_NE(firstServer, 0);
    ASSERT_EQ(::kill(firstServer, SIGKILL), 0);
    expectTheSecondSessionRecords();
    EXPECT_TRUE(chxtest::waitFor([&] {
        return processesOf(CHX_HUBWORKS_PROGRAM, bus.address()) == 0
            && processesOf(CHX_WATCHPOST_PROGRAM, bus.address()) == 0;
    }, LIMIT)) << "a core server or Watchpost still runs in the first session";
}

} // namespace
