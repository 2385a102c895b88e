// A new log-in where nothing starts the system: the session's bus is gone with every program on
// it, files are changed meanwhile, and in the new session only the core server is started by the
// bus, for a question as the file manager asks it. The core server starts Watchpost itself and
// brings the tracked folder up to date, so the changes made while nothing ran and those made
// afterwards reach the history.
#include "../../zbcommon/LogFileReader.h"
#include "EndToEndTest.h"
#include "ProcessState.h"

#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

class NewSessionEndToEndTest : public chxtest::EndToEndTest {
protected:
    NewSessionEndToEndTest() { installServices(bus); }

    void installServices(chxtest::PrivateBus& sessionBus)
    {
        sessionBus.installService(hubworksName, CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        sessionBus.installService(watchpostName, CHX_WATCHPOST_PROGRAM, {"-Embedding"});
    }

    // The session's bus ends, and every program it started with it.
    void endSession() { bus.stop(); }

    chxtest::PrivateBus& startNewSession()
    {
        nextSession.emplace();
        installServices(*nextSession);
        return *nextSession;
    }

    const std::string hubworksName{COM_CLASS_ComHubworks.busName};
    const std::string watchpostName{COM_CLASS_ComEventAdapter.busName};
    std::optional<chxtest::PrivateBus> nextSession;
};

TEST_F(NewSessionEndToEndTest, ACoreServerStartedForAQuestionRecordsChangesMadeBeforeAndAfterIt)
{
    TestEnvironment::writeFile(folder / "changed offline.txt", "first\n");
    TestEnvironment::writeFile(folder / "deleted offline.txt", "deleted while nothing ran\n");
    const ErrorData created = trackWithSubfolders();
    ASSERT_EQ(created.code, 0) << narrow(created.message);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return bus.processServing(watchpostName) != 0; }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    endSession();
    TestEnvironment::writeFile(folder / "changed offline.txt", "second\n");
    TestEnvironment::writeFile(folder / "added offline/inside.txt", "added while nothing ran\n");
    fs::remove(folder / "deleted offline.txt");

    chxtest::PrivateBus& session = startNewSession();
    // The file manager's question: the bus starts the core server for it, and nothing else.
    EXPECT_EQ(TrackedObjectManagerDelegate().getTrackedObject(FileLocation(wide(folder))).getPath(),
              FileLocation(wide(folder)));
    ASSERT_TRUE(chxtest::waitFor([&] { return session.processServing(watchpostName) != 0; }, LIMIT))
        << "the core server did not start Watchpost";
    EXPECT_TRUE(waitUntilRecorded()) << differences();

    TestEnvironment::writeFile(folder / "added afterwards.txt", "watched again\n");
    EXPECT_TRUE(waitUntilRecorded()) << differences();
}

// A log-out: the session's bus ends under both programs, which end with it. Nothing was lost and no
// call failed (the session ended, not Watchpost), so neither writes an ERROR line.
TEST_F(NewSessionEndToEndTest, TheEndOfTheSessionsBusEndsBothProgramsWithoutAnErrorLine)
{
    TestEnvironment::writeFile(folder / "tracked.txt", "recorded before the log-out\n");
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return bus.processServing(watchpostName) != 0; }, LIMIT));
    ASSERT_TRUE(waitUntilRecorded()) << differences();
    const pid_t server = bus.processServing(hubworksName);
    const pid_t watcher = bus.processServing(watchpostName);

    // Only the daemon: the programs see their bus go, as at the end of a session.
    ASSERT_TRUE(chxtest::signalProcess(bus.daemonPid(), SIGTERM));
    EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(server) && !chxtest::processRuns(watcher); }, LIMIT));

    const fs::path logs = environment.dataHome() / "Chronodex";
    for (const char* name : {"CHX-Server.log", "CHX-EventAdapter.log"}) {
        for (const std::wstring& line : chxtest::withoutTimestamps(chxtest::readLogFile(logs / name)))
            EXPECT_NE(line.rfind(L"ERROR ", 0), 0u) << name << ": " << narrow(line);
    }
    const auto serverLines = chxtest::withoutTimestamps(chxtest::readLogFile(logs / "CHX-Server.log"));
    EXPECT_NE(std::find(serverLines.begin(), serverLines.end(), L"INFO hubworks The session's bus has ended; the server ends."),
              serverLines.end());
}

} // namespace
