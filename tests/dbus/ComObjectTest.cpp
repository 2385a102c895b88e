/*
 * Tests ComConnection, createComInstance and ComObject directly against a test server on a private
 * bus. It covers how instances are created and what each failure maps to, where calls go, and how
 * a dead server is seen and revived. It also covers ordered batches of calls, timeouts, and
 * single-use servers, whether the bus or the test starts them. Each test gets a fresh environment
 * and bus from the fixture, and servers the test starts itself are killed and reaped when their
 * guard goes.
 */
#include "PrivateBus.h"
#include "ProcessState.h"
#include "TestEnvironment.h"
#include "TestServer.h"
#include "WaitFor.h"
#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComGUIProxy.h"
#include "testprobe/TestProbeProxy.h"

#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <set>
#include <thread>

// The test's own environment, handed to posix_spawn so a user-started server sees the same
// variables as the test.
extern char** environ;

namespace {

using namespace platform;
using namespace platform::dbus;
using GuiProxy = com::quarnel::Chronodex::IComGUI_proxy;
using ProbeProxy = com::quarnel::Chronodex::Test::Probe_proxy;

// The bus name, class and interface of the GUI class. CreationFailuresMapToTheirHResults varies
// the class and the interface to reach the other failures.
const ComClassTarget GUI_CLASS{std::string(COM_CLASS_ComGUI.busName), CLSID_ComGUI, IID_IComGUI};

// A server process started by the test itself (as a user would), ended with the test.
class UserStartedServer {
public:
    // argv holds pointers into `arguments`, which outlives the spawn. The program path goes first
    // as argv[0], and a null pointer ends the list.
    explicit UserStartedServer(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), CHX_TEST_COM_SERVER);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, CHX_TEST_COM_SERVER, nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the test server");
    }
    // SIGKILL and then waitpid, so the server is gone and reaped before the next test starts.
    ~UserStartedServer()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    // Set only by posix_spawn; when spawning fails the constructor throws and the destructor never
    // runs.
    pid_t pid_ = -1;
};

class ComObjectTest : public ::testing::Test {
protected:
    // The timeout becomes the default for every call on this connection.
    std::unique_ptr<ComConnection> connect(std::chrono::microseconds timeout = DEFAULT_CALL_TIMEOUT)
    {
        std::unique_ptr<ComConnection> connection;
        EXPECT_EQ(ComConnection::open(connection, timeout), S_OK);
        return connection;
    }

    // Checks the HRESULT, and that an object came back exactly when the HRESULT is S_OK.
    std::unique_ptr<ComObject> create(ComConnection& connection, HRESULT expected = S_OK, ComClassTarget target = GUI_CLASS)
    {
        std::unique_ptr<ComObject> object;
        EXPECT_EQ(createComInstance(connection, target, object), expected);
        EXPECT_EQ(object != nullptr, expected == S_OK);
        return object;
    }

    static pid_t serverPid(ComObject& object)
    {
        pid_t pid = -1;
        // The probe interface, reached through the same object, tells which process serves it.
        EXPECT_EQ(object.call([&] { pid = object.proxy<ProbeProxy>().processId(); }), S_OK);
        return pid;
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
};

TEST_F(ComObjectTest, FirstRequestStartsTheServerAndCallsGoToItsUniqueName)
{
    chxtest::installTestServer(bus);
    auto connection = connect();
    auto object = create(*connection);
    ASSERT_TRUE(object);
    // The peer is a unique name (it starts with ':'), so later calls go to the process that
    // answered, not to whoever owns the well-known name then.
    EXPECT_EQ(object->peer().front(), ':');
    EXPECT_EQ(object->objectPath(), COM_CLASS_ComGUI.objectPath);

    EXPECT_EQ(object->call([&] { object->proxy<GuiProxy>().showHistoryBrowser("/docs/a b.txt"); }), S_OK);
    EXPECT_EQ(object->call([&] { object->proxy<GuiProxy>().showConfiguration(); }), S_OK);
    std::vector<std::string> calls;
    EXPECT_EQ(object->call([&] { calls = object->proxy<ProbeProxy>().receivedCalls(); }), S_OK);
    // The probe records each call as its method name and argument, in arrival order.
    EXPECT_EQ(calls, (std::vector<std::string>{"showHistoryBrowser /docs/a b.txt", "showConfiguration"}));
    EXPECT_TRUE(object->ping());
}

TEST_F(ComObjectTest, CreationFailuresMapToTheirHResults)
{
    auto connection = connect();
    // Nothing installed: the bus knows no server for the name.
    create(*connection, REGDB_E_CLASSNOTREG);
    // Installed, but its program cannot be started.
    bus.installService(GUI_CLASS.busName, "/nonexistent/chronodex-server");
    create(*connection, CO_E_SERVER_EXEC_FAILURE);

    chxtest::installTestServer(bus);
    // Now the server runs: a class it does not serve gives CLASS_E_CLASSNOTAVAILABLE, and an
    // interface the class lacks gives E_NOINTERFACE. The same connection still creates the right
    // instance afterwards.
    create(*connection, CLASS_E_CLASSNOTAVAILABLE, {GUI_CLASS.busName, CLSID_ComTray, IID_IComGUI});
    create(*connection, E_NOINTERFACE, {GUI_CLASS.busName, CLSID_ComGUI, IID_IComTray});
    create(*connection, S_OK);
}

TEST_F(ComObjectTest, KilledServerIsGoneAndANewRequestStartsANewOne)
{
    chxtest::installTestServer(bus);
    auto connection = connect();
    auto object = create(*connection);
    ASSERT_TRUE(object);
    const pid_t first = serverPid(*object);
    ASSERT_GT(first, 0);

    ASSERT_TRUE(chxtest::signalProcess(first, SIGKILL));
    ASSERT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(first); }));
    // This object has no revival, so after the kill it stays dead: ping fails and calls get
    // RPC_S_SERVER_UNAVAILABLE.
    EXPECT_FALSE(object->ping());
    EXPECT_EQ(object->call([&] { object->proxy<GuiProxy>().showConfiguration(); }), RPC_S_SERVER_UNAVAILABLE);

    // A new request goes through the well-known name, so the bus starts a new process.
    auto again = create(*connection);
    ASSERT_TRUE(again);
    const pid_t second = serverPid(*again);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
}

// A call to a server whose unique name is gone reaches nobody; with a revival the object moves
// to a new server and the call is made there, once.
TEST_F(ComObjectTest, CallThatFindsTheServerGoneIsMadeOnceMoreOnTheRevivedObject)
{
    chxtest::installTestServer(bus);
    auto connection = connect();
    auto real = create(*connection);
    ASSERT_TRUE(real);
    const std::string vanished = ":1.999999"; // a name the bus never gave out this early

    // Built straight on a unique name that nobody owns, without createComInstance.
    ComObject unrevived(connection->bus(), vanished, std::string(COM_CLASS_ComGUI.objectPath));
    EXPECT_EQ(unrevived.call([&] { unrevived.proxy<GuiProxy>().showConfiguration(); }), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_FALSE(unrevived.isAlive());

    ComObject revived(connection->bus(), vanished, std::string(COM_CLASS_ComGUI.objectPath));
    int revivals = 0;
    // Counted to show it runs once; recreateComInstance moves this object to the instance the
    // running server hands out.
    revived.setRevival([&](ComObject& object) {
        ++revivals;
        return recreateComInstance(*connection, GUI_CLASS, object) == S_OK;
    });
    EXPECT_EQ(revived.call([&] { revived.proxy<GuiProxy>().showHistoryBrowser("/a"); }), S_OK);
    EXPECT_EQ(revivals, 1);
    // The running server is not single-use, so the revived object lands on the same process as
    // `real`.
    EXPECT_EQ(revived.peer(), real->peer());
    EXPECT_TRUE(revived.isAlive());
    std::vector<std::string> calls;
    EXPECT_EQ(real->call([&] { calls = real->proxy<ProbeProxy>().receivedCalls(); }), S_OK);
    EXPECT_EQ(calls, std::vector<std::string>{"showHistoryBrowser /a"});
}

// Calls sent without waiting for each answer arrive in order; each gets its own answer, a
// failure in the middle included, and sending can be stopped.
TEST_F(ComObjectTest, CallsInOrderArriveInOrderWithOneAnswerEach)
{
    chxtest::installTestServer(bus);
    auto connection = connect();
    auto object = create(*connection);
    ASSERT_TRUE(object);
    // Call 37 of 100 makes the server fail, to show that one failure answers only its own call.
    const std::size_t failing = 37;
    const auto makeCall = [&](std::size_t index) {
        if (index == failing) {
            auto call = object->createMethodCall(ProbeProxy::INTERFACE_NAME, "fail");
            call << static_cast<int32_t>(0x8004DEAD);
            return call;
        }
        auto call = object->createMethodCall(GuiProxy::INTERFACE_NAME, "showHistoryBrowser");
        call << "/" + std::to_string(index);
        return call;
    };
    const auto answers = object->callInOrder(100, [&](std::size_t index) -> std::optional<sdbus::MethodCall> {
        return makeCall(index);
    }, 8);
    // One answer per call, at the call's index.
    ASSERT_EQ(answers.size(), 100u);
    std::vector<std::string> expected;
    for (std::size_t index = 0; index < answers.size(); ++index) {
        EXPECT_EQ(answers[index], index == failing ? hresult(0x8004DEAD) : S_OK) << index;
        if (index != failing)
            expected.push_back("showHistoryBrowser /" + std::to_string(index));
    }
    std::vector<std::string> calls;
    EXPECT_EQ(object->call([&] { calls = object->proxy<ProbeProxy>().receivedCalls(); }), S_OK);
    EXPECT_EQ(calls, expected);

    // The factory returns nothing at index 10, so calls 0 to 9 are sent and answered, and the
    // server receives exactly ten more.
    const auto stopped = object->callInOrder(100, [&](std::size_t index) -> std::optional<sdbus::MethodCall> {
        if (index == 10)
            return std::nullopt;
        return makeCall(index);
    });
    EXPECT_EQ(stopped.size(), 10u);
    EXPECT_EQ(object->call([&] { calls = object->proxy<ProbeProxy>().receivedCalls(); }), S_OK);
    EXPECT_EQ(calls.size(), expected.size() + 10);
}

TEST_F(ComObjectTest, KilledServersCallsInOrderFailAndTheObjectIsDead)
{
    chxtest::installTestServer(bus);
    auto connection = connect();
    auto object = create(*connection);
    ASSERT_TRUE(object);
    const pid_t server = serverPid(*object);
    ASSERT_TRUE(chxtest::signalProcess(server, SIGKILL));
    ASSERT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(server); }));
    const auto answers = object->callInOrder(5, [&](std::size_t) -> std::optional<sdbus::MethodCall> {
        return object->createMethodCall(GuiProxy::INTERFACE_NAME, "showConfiguration");
    });
    ASSERT_EQ(answers.size(), 5u);
    // Either code is accepted for each answer.
    for (HRESULT hr : answers)
        EXPECT_TRUE(hr == RPC_S_SERVER_UNAVAILABLE || hr == RPC_S_CALL_FAILED) << std::hex << static_cast<unsigned>(hr);
    // The failed batch also leaves the object dead.
    EXPECT_FALSE(object->isAlive());
}

TEST_F(ComObjectTest, FailedServerMethodAnswersItsHResult)
{
    chxtest::installTestServer(bus);
    auto connection = connect();
    auto object = create(*connection);
    ASSERT_TRUE(object);
    // Each HRESULT comes back unchanged, including one with no name of its own.
    for (HRESULT hr : {E_INVALIDARG, E_FAIL, hresult(0x8004DEAD)})
        EXPECT_EQ(object->call([&] { object->proxy<ProbeProxy>().fail(hr); }), hr);
    // The failure did not harm the connection.
    EXPECT_TRUE(object->ping());
}

TEST_F(ComObjectTest, OnlyAnnotatedCallsOutlastTheDefaultTimeOut)
{
    chxtest::installTestServer(bus);
    const auto shortDefault = std::chrono::milliseconds(300);
    auto connection = connect(shortDefault);
    auto object = create(*connection);
    ASSERT_TRUE(object);
    // With a 300 ms default, the plain 1200 ms sleep times out and the annotated sleepLong does
    // not.
    EXPECT_EQ(object->call([&] { object->proxy<ProbeProxy>().sleep(1200); }), RPC_E_TIMEOUT);
    EXPECT_EQ(object->call([&] { object->proxy<ProbeProxy>().sleepLong(1200); }), S_OK);
}

TEST_F(ComObjectTest, BusyServerIsStillAlive)
{
    chxtest::installTestServer(bus);
    auto busyConnection = connect();
    auto busy = create(*busyConnection);
    ASSERT_TRUE(busy);
    // The watcher's own connection waits only 200 ms, so its ping passes only if the server
    // answers while the other client's 1500 ms call is still running.
    auto watcherConnection = connect(std::chrono::milliseconds(200));
    auto watcher = create(*watcherConnection);
    ASSERT_TRUE(watcher);

    std::thread longCall([&] { busy->call([&] { busy->proxy<ProbeProxy>().sleepLong(1500); }); });
    // Gives the long call time to reach the server before the ping.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(watcher->ping());
    longCall.join();
}

TEST_F(ComObjectTest, SingleUseServerServesOneClientEach)
{
    // true installs a single-use server, so each client's request starts a process of its own.
    chxtest::installTestServer(bus, true);
    auto firstConnection = connect();
    auto secondConnection = connect();
    auto first = create(*firstConnection);
    ASSERT_TRUE(first);
    auto second = create(*secondConnection);
    ASSERT_TRUE(second);
    const pid_t firstPid = serverPid(*first);
    const pid_t secondPid = serverPid(*second);
    EXPECT_GT(firstPid, 0);
    EXPECT_GT(secondPid, 0);
    EXPECT_NE(firstPid, secondPid);
    // Each keeps serving the client it was handed to.
    EXPECT_EQ(serverPid(*first), firstPid);
}

TEST_F(ComObjectTest, UserStartedSingleUseServersQueueOnTheName)
{
    // Both are started by the test, not by the bus, so they compete for the name themselves.
    UserStartedServer one({"--single-use"});
    UserStartedServer two({"--single-use"});
    auto watcher = sdbus::createSessionBusConnection();
    auto daemon = sdbus::createProxy(*watcher, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    // Waits until the bus lists both servers for the name: the owner and the one queued behind it.
    // The call fails while nobody owns the name yet, and that counts as not yet.
    ASSERT_TRUE(chxtest::waitFor([&] {
        std::vector<std::string> owners;
        try {
            daemon->callMethod("ListQueuedOwners").onInterface("org.freedesktop.DBus").withArguments(GUI_CLASS.busName).storeResultsTo(owners);
        } catch (const sdbus::Error&) {
            return false;
        }
        return owners.size() == 2;
    }));

    auto firstConnection = connect();
    auto secondConnection = connect();
    auto first = create(*firstConnection);
    ASSERT_TRUE(first);
    auto second = create(*secondConnection);
    ASSERT_TRUE(second);
    // A set, since which client reaches which server is not checked: the first server, once used,
    // leaves the name to the one queued behind it.
    const std::set<pid_t> reached{serverPid(*first), serverPid(*second)};
    EXPECT_EQ(reached, (std::set<pid_t>{one.pid(), two.pid()}));
}

TEST_F(ComObjectTest, UsedSingleUseServerRefusesFurtherRequests)
{
    UserStartedServer server({"--single-use"});
    auto connection = connect();
    std::unique_ptr<ComObject> first;
    // Retried because the server may not own the name yet when the test starts asking.
    ASSERT_TRUE(chxtest::waitFor([&] { return createComInstance(*connection, GUI_CLASS, first) == S_OK; }));
    EXPECT_EQ(serverPid(*first), server.pid());

    // A request that still reaches the used class object, at its unique name, is refused.
    auto factory = sdbus::createProxy(connection->bus(), first->peer(), std::string(CLASS_FACTORY_PATH));
    try {
        sdbus::ObjectPath path;
        factory->callMethod("CreateInstance").onInterface(std::string(CLASS_FACTORY_INTERFACE))
            .withArguments(CLSID_ComGUI.toString(), IID_IComGUI.toString()).storeResultsTo(path);
        FAIL() << "a used single-use class object answered";
    } catch (const sdbus::Error& error) {
        EXPECT_EQ(error.getName(), CLASS_OBJECT_USED_ERROR);
    }
    // Its name is gone, so a new request finds no server (none is installed).
    std::unique_ptr<ComObject> second;
    EXPECT_EQ(createComInstance(*connection, GUI_CLASS, second), REGDB_E_CLASSNOTREG);
    // The first client is still served.
    EXPECT_EQ(serverPid(*first), server.pid());
}

TEST_F(ComObjectTest, ServersEndWhenTheirBusGoesAway)
{
    // Runs once with each loop the server can use, each time on a bus of its own that the test can
    // kill.
    for (bool plainLoop : {false, true}) {
        chxtest::PrivateBus ownBus;
        chxtest::installTestServer(ownBus, false, plainLoop);
        auto connection = connect();
        auto object = create(*connection);
        ASSERT_TRUE(object);
        const pid_t server = serverPid(*object);
        ASSERT_GT(server, 0);

        // Killing the bus daemon must end the server, with either loop.
        chxtest::signalProcess(ownBus.daemonPid(), SIGKILL);
        EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(server); })) << "plain loop: " << plainLoop;
    }
}

} // namespace
