// Stopping the programs and removing the services against the real servers on the private bus
// and the fake systemd user manager.
#include "SetupActionsFixture.h"

#include "WaitFor.h"

#include "platform/base/UserUnitFile.h"
#include "rigging/RemovalActions.h"

#include <gmock/gmock.h>

using namespace chxtest;
using rigging::ACTION_FAILED;
using rigging::ACTION_SUCCEEDED;
using testing::Contains;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Upper bound for every wait in these tests, on programs that the bus starts and ends.
constexpr std::chrono::seconds LIMIT(60);

class ServiceActionsTest : public SetupActionsFixture {
protected:
    // True once nothing serves the name on the bus any more, checked until LIMIT runs out.
    bool ends(const char* busName)
    {
        return waitFor([&] { return !served(busName); }, LIMIT);
    }
    // The configuration and repository must exist first; after StartSystem, the event adapter
    // serving its name is taken as the sign that the system is up.
    void startTheSystem()
    {
        installConfigurationAndRepository();
        ASSERT_EQ(run(&StartSystem), ACTION_SUCCEEDED);
        ASSERT_TRUE(waitFor([&] { return served(COM_CLASS_ComEventAdapter.busName.data()); }, LIMIT));
    }
    // Writes both unit files that the removal deletes into the user unit folder; their content is
    // only a section header.
    void writeUnits()
    {
        for (const char* unit : {"chronodex-server.service", "chronodex-event-adapter.service"})
            TestEnvironment::writeFile(unitFolder / unit, "[Unit]\n");
    }

    const char* hubworks = COM_CLASS_ComHubworks.busName.data();
    const char* watchpost = COM_CLASS_ComEventAdapter.busName.data();
    const char* signalbox = COM_CLASS_ComTray.busName.data();
    fs::path unitFolder = platform::userUnitDirectory();
};

} // namespace

// In removal order, each stop waits until its program has left the bus: the next action then
// finds it gone instead of reaching it on its way out, which would have the bus start a new one.
TEST_F(ServiceActionsTest, TheStopActionsEndTheRunningPrograms)
{
    // The fake user manager is created before any action runs, so the actions find it on the bus.
    FakeSystemdManager systemd;
    startTheSystem();
    // The tray program is awaited on its own, since only the event adapter is awaited in
    // startTheSystem.
    ASSERT_TRUE(waitFor([&] { return served(signalbox); }, LIMIT));
    for (auto action : {&StopSignalbox, &StopHubworks, &StopEventAdapter, &StopDeleteServices})
        EXPECT_EQ(run(action), ACTION_SUCCEEDED);
    for (const char* name : {hubworks, watchpost, signalbox})
        EXPECT_FALSE(served(name)) << name;
    EXPECT_TRUE(log->errors().empty());
}

// A removal after the programs ended must not have the bus start them again to stop them.
TEST_F(ServiceActionsTest, NothingIsStartedToBeStopped)
{
    // Only unit files exist and no program was started; each stop must succeed and leave all three
    // names unserved.
    FakeSystemdManager systemd;
    writeUnits();
    for (auto action : {&StopSignalbox, &StopHubworks, &StopEventAdapter, &StopDeleteServices})
        EXPECT_EQ(run(action), ACTION_SUCCEEDED);
    for (const char* name : {hubworks, watchpost, signalbox})
        EXPECT_FALSE(served(name)) << name;
    EXPECT_TRUE(userInterface.boxes().empty());
}

TEST_F(ServiceActionsTest, StopDeleteServicesStopsDisablesAndRemovesBothUnits)
{
    FakeSystemdManager systemd;
    writeUnits();
    TestEnvironment::writeFile(unitFolder / "other.service", "[Unit]\n");
    // SetServiceConfig first enables and starts both units, so the removal has enabled, running
    // units; the call list is then cleared so only the removal's calls are compared.
    ASSERT_EQ(run(&SetServiceConfig), ACTION_SUCCEEDED);
    systemd.clearCalls();
    // Even with each stop taking 300 ms, the expected list below has each unit's stop before its
    // disable.
    systemd.setStopDelay(std::chrono::milliseconds(300));

    EXPECT_EQ(run(&StopDeleteServices), ACTION_SUCCEEDED);
    // The event adapter is handled before the server, the reverse of the start order, and a single
    // Reload ends the sequence.
    const std::vector<std::string> expected{
        "Subscribe",
        "StopUnit chronodex-event-adapter.service", "DisableUnitFiles chronodex-event-adapter.service",
        "StopUnit chronodex-server.service", "DisableUnitFiles chronodex-server.service", "Reload"};
    EXPECT_EQ(systemd.callTexts(), expected);
    EXPECT_TRUE(systemd.enabledUnits().empty());
    EXPECT_TRUE(systemd.runningUnits().empty());
    EXPECT_FALSE(fs::exists(unitFolder / "chronodex-server.service"));
    EXPECT_FALSE(fs::exists(unitFolder / "chronodex-event-adapter.service"));
    // Only the two known unit files are deleted; any other unit file in the folder stays.
    EXPECT_TRUE(fs::exists(unitFolder / "other.service"));
    EXPECT_THAT(log->lines(), Contains(HasSubstr(L"StopServices ENTERING")));
}

// Whatever fails on the way, the units are disabled and their files removed.
TEST_F(ServiceActionsTest, AFailedStepDoesNotSkipTheRest)
{
    struct Case {
        const char* method;
        const char* unit;
    };
    // Each pass builds a fresh manager and fresh unit files, so one case's failure does not carry
    // into the next.
    for (const Case failing : {Case{"StopUnit", ""}, Case{"DisableUnitFiles", "chronodex-event-adapter.service"},
                               Case{"Reload", ""}}) {
        FakeSystemdManager systemd;
        writeUnits();
        ASSERT_EQ(run(&SetServiceConfig), ACTION_SUCCEEDED);
        // The failing step leaves an error line, but the action still reports success and finishes
        // the remaining steps.
        systemd.fail(failing.method, failing.unit, "org.freedesktop.systemd1.NoSuchUnit");
        EXPECT_EQ(run(&StopDeleteServices), ACTION_SUCCEEDED) << failing.method;
        EXPECT_FALSE(fs::exists(unitFolder / "chronodex-server.service")) << failing.method;
        EXPECT_FALSE(fs::exists(unitFolder / "chronodex-event-adapter.service")) << failing.method;
        EXPECT_TRUE(systemd.enabledUnits().count("chronodex-server.service") == 0) << failing.method;
        EXPECT_THAT(log->errors(), Contains(HasSubstr(L"StopServices Could not"))) << failing.method;
    }
}

TEST_F(ServiceActionsTest, WithoutTheUserManagerTheUnitFilesStillGoAndTheActionFails)
{
    // No fake manager is on the bus here, so it cannot be reached: the files are still deleted,
    // the action fails, and no box is shown.
    writeUnits();
    EXPECT_EQ(run(&StopDeleteServices), ACTION_FAILED);
    EXPECT_FALSE(fs::exists(unitFolder / "chronodex-server.service"));
    EXPECT_FALSE(fs::exists(unitFolder / "chronodex-event-adapter.service"));
    EXPECT_TRUE(userInterface.boxes().empty());
}
