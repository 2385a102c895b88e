/*
 * Tests the client returned by connectUserServiceManager against a FakeSystemdManager on a private
 * bus. Each test builds the fake before connecting, and the fake records every call the client
 * makes. The tests check the order of those calls, that stopUnit waits for its job and returns the
 * job's result, that a timeout or a refusal is thrown as ServiceManagerError, and that the
 * connection keeps working after a refusal.
 */
#include "FakeSystemdManager.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "platform/dbus/UserServiceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

using platform::dbus::ServiceManagerError;
using testing::ElementsAre;

namespace {

constexpr const char* SERVER = "chronodex-server.service";
constexpr const char* ADAPTER = "chronodex-event-adapter.service";

// Each test gets a fresh environment and private bus, built in declaration order, so no fake or
// unit state carries over between tests.
class UserServiceManagerTest : public testing::Test {
protected:
    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
};

TEST_F(UserServiceManagerTest, WithoutAManagerOnTheBusConnectingFails)
{
    // No fake was created, so nothing answers on the bus.
    EXPECT_THROW(platform::dbus::connectUserServiceManager(), ServiceManagerError);
}

TEST_F(UserServiceManagerTest, EachOperationReachesTheManagerInOrder)
{
    // The fake must exist before connecting; the first test shows that connecting without it
    // throws.
    chxtest::FakeSystemdManager fake;
    auto manager = platform::dbus::connectUserServiceManager();
    manager->enableUnitFiles({SERVER, ADAPTER});
    manager->reload();
    manager->startUnit(SERVER);
    EXPECT_EQ(manager->stopUnit(SERVER), "done");
    manager->disableUnitFiles({ADAPTER});

    // "Subscribe" is sent by connecting itself, so it comes before any operation; each unit in an
    // enable call shows as its own entry.
    EXPECT_THAT(fake.callTexts(), ElementsAre("Subscribe", "EnableUnitFiles chronodex-server.service",
                                              "EnableUnitFiles chronodex-event-adapter.service", "Reload",
                                              "StartUnit chronodex-server.service", "StopUnit chronodex-server.service",
                                              "DisableUnitFiles chronodex-event-adapter.service"));
    // ADAPTER was enabled and then disabled, which leaves only SERVER.
    EXPECT_THAT(fake.enabledUnits(), ElementsAre(SERVER));
    EXPECT_TRUE(fake.runningUnits().empty());
}

TEST_F(UserServiceManagerTest, StopWaitsForTheStopJobToFinish)
{
    chxtest::FakeSystemdManager fake;
    std::atomic<bool> stopped = false;
    fake.setStopDelay(std::chrono::milliseconds(300));
    // stopUnit must not return until this action has run after the 300 ms delay.
    fake.setStopAction([&](const std::string&) { stopped = true; });
    fake.setStopResult("done");
    auto manager = platform::dbus::connectUserServiceManager();
    EXPECT_EQ(manager->stopUnit(SERVER), "done");
    EXPECT_TRUE(stopped);
}

TEST_F(UserServiceManagerTest, AJobThatFinishesBeforeTheReplyIsNotMissed)
{
    chxtest::FakeSystemdManager fake;
    // The job's removal arrives before the StopUnit reply; the 20-second limit keeps a missed
    // removal from passing.
    fake.sendJobRemovedBeforeReply(true);
    fake.setStopResult("canceled");
    auto manager = platform::dbus::connectUserServiceManager();
    EXPECT_EQ(manager->stopUnit(SERVER, std::chrono::seconds(20)), "canceled");
}

TEST_F(UserServiceManagerTest, AStopJobThatDoesNotFinishInTimeIsAnError)
{
    chxtest::FakeSystemdManager fake;
    fake.setStopDelay(std::chrono::seconds(3));
    auto manager = platform::dbus::connectUserServiceManager();
    // The 3-second stop delay outlasts the 200 ms limit.
    EXPECT_THROW(manager->stopUnit(SERVER, std::chrono::milliseconds(200)), ServiceManagerError);
}

TEST_F(UserServiceManagerTest, ARefusalCarriesTheManagersErrorName)
{
    chxtest::FakeSystemdManager fake;
    fake.fail("StopUnit", ADAPTER, "org.freedesktop.systemd1.NoSuchUnit");
    auto manager = platform::dbus::connectUserServiceManager();
    try {
        manager->stopUnit(ADAPTER);
        FAIL() << "the refusal was not reported";
    } catch (const ServiceManagerError& error) {
        EXPECT_EQ(error.name(), "org.freedesktop.systemd1.NoSuchUnit");
    }
    EXPECT_EQ(manager->stopUnit(SERVER), "done"); // the connection serves on after a refusal
}

} // namespace
