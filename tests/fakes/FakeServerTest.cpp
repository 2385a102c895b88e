/*
 * Tests the fake servers end to end through the client stack. A ComConnection and
 * createComInstance reach a fake by class, proxies call its methods, and the tests check scripted
 * answers, failures, delays, kills and journals. gtest builds a new fixture for each test, so
 * every test gets its own TestEnvironment and PrivateBus. The last test has the bus start a fake
 * in a separate process and scripts it through FakeServerRemote.
 */
#include "FakeServer.h"
#include "FakeServerRemote.h"
#include "MessageCodec.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"

#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

namespace {

using namespace platform;
using namespace platform::dbus;
using chxtest::FakeValue;
using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// Names the same bus name and class/interface identifiers that coreServerAddress gives the
// in-process fake.
const ComClassTarget CORE_CLASS{std::string(COM_CLASS_ComHubworks.busName), CLSID_ComHubworks, IID_IComHubworks};

class FakeServerTest : public ::testing::Test {
protected:
    // EXPECT is used because ASSERT cannot appear in a function that returns a value; on failure
    // the returned pointer may be null.
    std::unique_ptr<ComObject> connectToCore()
    {
        EXPECT_EQ(ComConnection::open(connection), S_OK);
        std::unique_ptr<ComObject> object;
        EXPECT_EQ(createComInstance(*connection, CORE_CLASS, object), S_OK);
        return object;
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    std::unique_ptr<ComConnection> connection;
};

TEST_F(FakeServerTest, AnswersAsScriptedAndJournalsArgumentsInOrder)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    // {3, 1} fills the two out values of getNumberTrackingJobs; the struct answer of
    // createTrackingJob is scripted as a list.
    core.answer("getNumberTrackingJobs", {3, 1});
    core.answer("createTrackingJob", {42, FakeValue::list({"refused", 7})});
    auto object = connectToCore();
    auto& proxy = object->proxy<HubworksProxy>();

    std::tuple<std::int32_t, std::int32_t> counts;
    std::tuple<std::int32_t, sdbus::Struct<std::string, std::int32_t>> created;
    std::string repository = "unset";
    ASSERT_EQ(object->call([&] { counts = proxy.getNumberTrackingJobs(); }), S_OK);
    ASSERT_EQ(object->call([&] { created = proxy.createTrackingJob("/docs", {0, 1, 1, 0, "file-name<>*.tmp<>E"}); }), S_OK);
    ASSERT_EQ(object->call([&] { repository = proxy.getRepositoryPath(); }), S_OK);

    EXPECT_EQ(counts, std::make_tuple(3, 1));
    EXPECT_EQ(std::get<0>(created), 42);
    EXPECT_EQ(std::get<1>(created).get<0>(), "refused");
    EXPECT_EQ(std::get<1>(created).get<1>(), 7);
    // getRepositoryPath was never scripted, so it answers an empty string.
    EXPECT_EQ(repository, "") << "an unscripted method answers neutral values";

    const auto journal = core.journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].method, "getNumberTrackingJobs");
    EXPECT_EQ(journal[1].method, "createTrackingJob");
    // The struct argument is journalled as a nested list of its fields.
    EXPECT_EQ(journal[1].args, (std::vector<FakeValue>{"/docs", FakeValue::list({0, 1, 1, 0, "file-name<>*.tmp<>E"})}));
    EXPECT_LT(journal[0].sequence, journal[1].sequence);
    // Three calls through one object still count as a single instance handed out by the class
    // factory.
    EXPECT_EQ(core.instancesCreated(), 1u);
}

TEST_F(FakeServerTest, ScriptedFailureAnswersItsHResultAndStillJournalsTheCall)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.fail("pauseTrackingJob", RPC_E_TIMEOUT);
    auto object = connectToCore();
    EXPECT_EQ(object->call([&] { object->proxy<HubworksProxy>().pauseTrackingJob(5); }), RPC_E_TIMEOUT);
    ASSERT_EQ(core.callsOf("pauseTrackingJob").size(), 1u);
    EXPECT_EQ(core.callsOf("pauseTrackingJob")[0].args[0].asNumber(), 5);

    // reset removes the failure, so the same call now succeeds with neutral values.
    core.reset();
    EXPECT_EQ(object->call([&] { object->proxy<HubworksProxy>().pauseTrackingJob(5); }), S_OK);
}

TEST_F(FakeServerTest, DelayedMethodKeepsTheCallerWaitingUntilItsTimeOut)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.delay("getTaggedOnlyDefault", std::chrono::milliseconds(1500));
    // The connection is opened with a 200 ms limit while the fake sleeps 1500 ms, so the call
    // reports RPC_E_TIMEOUT.
    ASSERT_EQ(ComConnection::open(connection, std::chrono::milliseconds(200)), S_OK);
    std::unique_ptr<ComObject> object;
    ASSERT_EQ(createComInstance(*connection, CORE_CLASS, object), S_OK);
    EXPECT_EQ(object->call([&] { object->proxy<HubworksProxy>().getTaggedOnlyDefault(); }), RPC_E_TIMEOUT);
}

TEST_F(FakeServerTest, KilledFakeIsGoneForItsClients)
{
    auto core = std::make_unique<chxtest::FakeServer>(chxtest::coreServerAddress());
    auto object = connectToCore();
    EXPECT_TRUE(object->ping());
    // kill drops the fake's name and connection, so a ping on the already created object now
    // fails.
    core->kill();
    EXPECT_FALSE(object->ping());
}

// Every fake serves its whole interface from the interface's definition.
TEST_F(FakeServerTest, EachServerOfTheSystemHasAFake)
{
    // Each case gives arguments matching the method's in signature; they must come back from the
    // journal unchanged, which covers nested structs and arrays.
    struct Case {
        chxtest::FakeServerAddress address;
        std::string method;
        std::vector<FakeValue> args;
    };
    const std::vector<Case> cases{
        {chxtest::coreServerAddress(), "notifyCreated", {"/docs/a.txt", 1}},
        {chxtest::eventAdapterAddress(), "pauseJobWatch", {7}},
        {chxtest::mainWindowAddress(), "showTagDialog", {"/docs"}},
        {chxtest::trayAddress(), "askUser", {FakeValue::list({FakeValue::list({2, "/d/a", "", -1, 0, 9})}), 30, 1}},
    };
    auto client = sdbus::createSessionBusConnection();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address.busName);
        // Built inside the loop, so each fake is destroyed at the end of its iteration before the
        // next one starts.
        chxtest::FakeServer fake(testCase.address);
        auto proxy = sdbus::createProxy(*client, testCase.address.busName, testCase.address.objectPath);
        const auto& description = fake.interfaceDescription();
        auto call = proxy->createMethodCall(description.name, testCase.method);
        chxtest::writeValues(call, description.methods.at(testCase.method).inSignature, testCase.args);
        // Calls through a plain sdbus proxy rather than ComObject.
        proxy->callMethod(call);
        ASSERT_EQ(fake.journal().size(), 1u);
        EXPECT_EQ(fake.journal()[0].args, testCase.args);
    }
}

TEST_F(FakeServerTest, SeparateProcessIsStartedByTheBusAndScriptedThroughItsControlInterface)
{
    // The fake program is registered with the argument "core" so the bus can start it on demand;
    // connectToCore then triggers that start.
    bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_FAKE_HUBWORKS, {"core"});
    auto object = connectToCore();
    ASSERT_NE(object, nullptr);

    chxtest::FakeServerRemote remote(std::string(COM_CLASS_ComHubworks.busName));
    // The 64-bit field holds a value beyond the 32-bit range, checking that it survives the
    // variant path intact.
    remote.answer("getRevisionInfo", {FakeValue::list({FakeValue::list({12, 4294967296LL, 1, "i", "m", "", "a<>/r/a<>2"})}), 1});
    remote.fail("notifyDeleted", E_FAIL);

    auto& proxy = object->proxy<HubworksProxy>();
    std::tuple<std::vector<sdbus::Struct<std::int32_t, std::int64_t, std::int32_t, std::string, std::string, std::string, std::string>>, std::uint8_t> revisions;
    ASSERT_EQ(object->call([&] { revisions = proxy.getRevisionInfo({"/docs", "", {0, 0, 1, "", "", "", ""}}, 6); }), S_OK);
    ASSERT_EQ(std::get<0>(revisions).size(), 1u);
    EXPECT_EQ(std::get<0>(revisions)[0].get<1>(), 4294967296LL);
    EXPECT_EQ(std::get<1>(revisions), 1);
    EXPECT_EQ(object->call([&] { proxy.notifyDeleted("/docs/gone.txt"); }), E_FAIL);

    const auto journal = remote.journal();
    ASSERT_EQ(journal.size(), 2u);
    // args[1] is the 6 passed as the second argument of getRevisionInfo.
    EXPECT_EQ(journal[0].args[1].asNumber(), 6);
    EXPECT_EQ(journal[1].method, "notifyDeleted");
    EXPECT_EQ(journal[1].args[0].asString(), "/docs/gone.txt");
    EXPECT_EQ(remote.instancesCreated(), 1u);

    // After Quit the process ends, and waitFor polls until the object no longer answers pings.
    remote.quit();
    EXPECT_TRUE(chxtest::waitFor([&] { return !object->ping(); }));
}

} // namespace
