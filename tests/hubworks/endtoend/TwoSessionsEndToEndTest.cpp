// Two log-ins of one user at the same time: two session buses, one home and data folder. The core
// server and Watchpost run once, in the session that started them; the other session's bus starts
// them in vain (as the autostart entry does at its log-in), they end at once, every change is
// recorded once, and that session's window learns that Chronodex runs in another session.
#include "EndToEndTest.h"
#include "RunProgram.h"

#include "platform/dbus/SessionInstance.h"
#include "zbcommon/InstanceLockFiles.h"

#include <gtest/gtest.h>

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

    // What the autostart entry runs at log-in, for `name`: whether the bus got a server.
    bool startedByBus(const chxtest::PrivateBus& session, const std::string& name) const
    {
        return chxtest::runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
                                    "string:" + name, "uint32:0"},
                                   {{"DBUS_SESSION_BUS_ADDRESS", session.address()}})
                   .exitCode
            == 0;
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

    const std::string hubworksName{COM_CLASS_ComHubworks.busName};
    const std::string watchpostName{COM_CLASS_ComEventAdapter.busName};
    chxtest::PrivateBus otherSession;
};

TEST_F(TwoSessionsEndToEndTest, OnlyTheFirstSessionRecordsAndTheOtherIsToldSo)
{
    const ErrorData created = trackWithSubfolders();
    ASSERT_EQ(created.code, 0) << narrow(created.message);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return bus.processServing(watchpostName) != 0; }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    // The other log-in's autostart entry (this bus daemon answers a start whose program ended
    // without serving only at its time-out), and a Watchpost started there by hand.
    EXPECT_FALSE(startedByBus(otherSession, hubworksName));
    const chxtest::ProgramResult watchpost = chxtest::runProgram(
        {"timeout", "60", CHX_WATCHPOST_PROGRAM, "-Embedding"}, {{"DBUS_SESSION_BUS_ADDRESS", otherSession.address()}});
    EXPECT_EQ(watchpost.exitCode, 0) << watchpost.output;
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
    const fs::path lockFile = environment.dataHome() / "Chronodex" / SERVER_LOCK_FILE;
    useSession(otherSession);
    EXPECT_TRUE(platform::dbus::runsInAnotherSession(lockFile));
    useSession(bus);
    EXPECT_FALSE(platform::dbus::runsInAnotherSession(lockFile));
}

} // namespace
