/*
 * Runs WatchpostServer on an async task against a private bus and checks, through separate client
 * connections, that its D-Bus methods reach EventAdapterManager and when the server ends. The
 * manager sits on FakeDriveWatcherFactory, which records each watcher call in the journal as
 * "drive: action". Tests compare journal.calls with the calls they made, in order. startServer
 * fills WatchpostServer::Options and keeps the exit code of run in result. connect retries until
 * the bus name answers. The destructor asks a server that is still running to quit before it
 * waits, so a failed test does not leave the task running.
 */
#include "../FakeDriveWatcher.h"
#include "../../zbcommon/LogFileReader.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/StopSignals.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComEventAdapterProxy.h"
#include "watchpost/EventAdapterManager.h"
#include "watchpost/WatchpostServer.h"
#include "zbcommon/Logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

using AdapterProxy = com::quarnel::Chronodex::IComEventAdapter_proxy;
using WireJob = sdbus::Struct<int32_t, std::string, int16_t, int32_t, int32_t,
                              sdbus::Struct<uint8_t, uint8_t, uint8_t, int32_t, std::string>>;

// Bus name, class id and interface id of the event adapter.
const platform::dbus::ComClassTarget EVENT_ADAPTER{std::string(COM_CLASS_ComEventAdapter.busName),
                                                   CLSID_ComEventAdapter, IID_IComEventAdapter};

WireJob wireJob(int32_t id, const std::string& path)
{
    // Only the id and path vary between tests; every other field takes the same fixed value.
    return WireJob{id, path, int16_t{0}, 0, 0, sdbus::Struct<uint8_t, uint8_t, uint8_t, int32_t, std::string>{0, 1, 1, 0, ""}};
}

// The server on a thread of the test, with fake drive watchers behind its manager.
class WatchpostServerTest : public testing::Test {
protected:
    WatchpostServerTest()
    {
        // Log level 5 is set so that the DEBUG "Entering" lines the tests look for are written.
        chxtest::TestEnvironment::writeFile(env.configHome() / "Quarnel/Chronodex.conf", "loglevel=5\n");
        logger = std::make_unique<Logger>((env.root() / "server.log").wstring());
        manager = std::make_unique<EventAdapterManager>(
            std::make_unique<chxtest::FakeDriveWatcherFactory>(journal, logger.get()), logger.get());
    }

    ~WatchpostServerTest() override
    {
        // wait_for(0s) only checks whether the server has finished, without blocking. A quit is
        // sent only to a server that is still running.
        if (result.valid() && result.wait_for(0s) != std::future_status::ready)
            connect().adapter().quit();
        // This wait ends before the members are destroyed, so the task never uses a manager or
        // logger that is already gone.
        if (result.valid())
            result.wait();
    }

    void startServer(bool startedForWatching, std::chrono::milliseconds idleShutdown = 5s)
    {
        WatchpostServer::Options options;
        options.startedForWatching = startedForWatching;
        // A short quit wait keeps shutdown fast in tests.
        options.quitWait = 10ms;
        options.idleShutdown = idleShutdown;
        result = std::async(std::launch::async, [this, options] {
            // Made on the server's own thread, next to the server that uses it.
            platform::StopSignals stopSignals;
            return WatchpostServer(*manager, logger.get(), stopSignals, options).run();
        });
    }

    // A client of its own, as the installer actions or an outside caller would be.
    struct Client {
        std::unique_ptr<platform::dbus::ComConnection> connection;
        std::unique_ptr<platform::dbus::ComObject> object;
        AdapterProxy& adapter() { return object->proxy<AdapterProxy>(); }
    };

    Client connect()
    {
        Client client;
        EXPECT_EQ(platform::dbus::ComConnection::open(client.connection), platform::S_OK);
        // The name appears once the server has started.
        EXPECT_TRUE(chxtest::waitFor([&] {
            // Retried until the server has taken its name and an instance can be created.
            return platform::dbus::createComInstance(*client.connection, EVENT_ADAPTER, client.object, 1) == platform::S_OK;
        }));
        return client;
    }

    bool logHas(const std::wstring& line) const
    {
        const auto lines = chxtest::withoutTimestamps(chxtest::readLogFile(env.root() / "server.log"));
        // Matches whole lines exactly, unlike the substring counts in the other tests.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    chxtest::TestEnvironment env;
    chxtest::PrivateBus bus;
    chxtest::DriveWatcherJournal journal;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<EventAdapterManager> manager;
    std::future<int> result;
};

TEST_F(WatchpostServerTest, EveryMethodReachesTheManagerAndAnswersItsResult)
{
    startServer(true);
    Client client = connect();
    auto& adapter = client.adapter();

    EXPECT_EQ(adapter.isAdapterStarted(), 0);
    EXPECT_EQ(adapter.startAdapter(), 1);
    // Watching the same id a second time answers 0 and adds nothing to the journal.
    EXPECT_EQ(adapter.watchJob(wireJob(3, "/c/three")), 1);
    EXPECT_EQ(adapter.watchJob(wireJob(3, "/c/three")), 0);
    EXPECT_EQ(adapter.pauseJobWatch(3), 1);
    // An id that is not watched answers 0 and reaches no watcher.
    EXPECT_EQ(adapter.pauseJobWatch(4), 0);
    EXPECT_EQ(adapter.resumeJobWatch(3), 1);
    adapter.startIgnoring("/c/three/tmp");
    adapter.stopIgnoring("/c/three/tmp");
    // An unknown id still answers 1, but no watcher hears of it.
    EXPECT_EQ(adapter.unWatchJob(wireJob(42, "/c/unknown")), 1);
    EXPECT_EQ(adapter.unWatchJob(wireJob(3, "/c/three")), 1);
    // reinit answers 0, and job 5 never appears in the journal.
    EXPECT_EQ(adapter.reinit({wireJob(5, "/c/five")}), 0);
    adapter.stopAdapter();
    EXPECT_EQ(adapter.isAdapterStarted(), 0);

    // The journal's drive part is the top folder of each job path, here /c.
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 3", "/c: pause 3", "/c: resume 3", "/c: ignore /c/three/tmp",
                                           "/c: unignore /c/three/tmp", "/c: unwatch 3"));
    // Each method writes its own DEBUG "Entering" line.
    for (const wchar_t* method : {L"startAdapter", L"stopAdapter", L"reinit", L"watchJob", L"unWatchJob", L"pauseJobWatch",
                                  L"resumeJobWatch", L"startIgnoring", L"stopIgnoring", L"isAdapterStarted"})
        EXPECT_TRUE(logHas(std::wstring(L"DEBUG CComEventAdapter::") + method + L" Entering")) << method;
}

TEST_F(WatchpostServerTest, QuitStopsTheAdapterAnswersAndEndsTheServer)
{
    // A job watched before the server starts shows that quit unwatches it.
    manager->setJobsAndStart({[] {
        TrackingJob job(1);
        job.setPath(FileLocation(L"/c/one"));
        return job;
    }()});
    startServer(true);
    Client client = connect();
    client.adapter().quit();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    // Watched at start, then unwatched by quit, in that order.
    EXPECT_THAT(journal.calls, ElementsAre("/c: watch 1", "/c: unwatch 1"));
    EXPECT_FALSE(manager->isAdapterStarted());
    EXPECT_TRUE(logHas(L"DEBUG CComEventAdapter::quit Entering"));
}

TEST_F(WatchpostServerTest, WatchingServerOutlivesItsClients)
{
    startServer(true, 50ms);
    {
        Client client = connect();
        EXPECT_EQ(client.adapter().isAdapterStarted(), 0);
    }
    // Waits ten times the 50 ms idle limit; a server started for watching must still be running.
    EXPECT_EQ(result.wait_for(500ms), std::future_status::timeout);
    connect().adapter().quit();
    EXPECT_EQ(result.get(), 0);
}

TEST_F(WatchpostServerTest, ServerThatDoesNotWatchEndsWhenItsLastClientHasLeft)
{
    startServer(false, 200ms);
    {
        Client first = connect();
        Client second = connect();
        EXPECT_EQ(first.adapter().isAdapterStarted(), 0);
        EXPECT_EQ(second.adapter().isAdapterStarted(), 0);
        // Replacing the first client closes its connection while the second stays.
        first = Client{};
        // Three times the idle limit passes while one client remains, and the server must keep
        // running.
        EXPECT_EQ(result.wait_for(600ms), std::future_status::timeout);
        EXPECT_EQ(second.adapter().isAdapterStarted(), 0);
    }
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
}

// The session's bus ends with the session: the server ends with it, and that is no failure.
TEST_F(WatchpostServerTest, LosingTheBusEndsTheServerQuietly)
{
    startServer(true);
    connect();
    // Stopping the bus ends the server with exit code 0.
    bus.stop();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
}

TEST_F(WatchpostServerTest, SecondServerCannotTakeTheName)
{
    startServer(true);
    Client client = connect();
    platform::StopSignals stopSignals;
    // Run on the test's own thread with default options. It returns 1 because the first server
    // already holds the name.
    EXPECT_EQ(WatchpostServer(*manager, logger.get(), stopSignals, {}).run(), 1);
    client.adapter().quit();
    EXPECT_EQ(result.get(), 0);
}

} // namespace
