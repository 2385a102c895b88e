/*
 * Drives AbstractComDelegate through a test delegate against a test server on a private bus. A
 * process-wide environment fixes the log once, and each test gets a fresh environment and bus.
 * Results are checked through the probe interface and in the log lines the test added. The server
 * is installed on the bus only where a test needs it, so the delegate starts it on its first call.
 */
#include "LogFileReader.h"
#include "PrivateBus.h"
#include "ProcessState.h"
#include "TestEnvironment.h"
#include "TestServer.h"
#include "WaitFor.h"
#include "interfaces/ComIdentifiers.h"
#include "platform/base/SettingsFile.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComGUIProxy.h"
#include "testprobe/TestProbeProxy.h"
#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/Logger.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>

namespace {

using namespace platform;
using ProbeProxy = com::quarnel::Chronodex::Test::Probe_proxy;
using GuiProxy = com::quarnel::Chronodex::IComGUI_proxy;

// A delegate of the test server (which serves the ComGUI class), written as the system's
// delegates are.
class TestDelegate : public AbstractComDelegate {
public:
    TestDelegate() = default;
    // The timeout is handed to the base class; LongCallsOutlastTheDefaultTimeOutOthersDoNot passes
    // a short one so that plain calls time out.
    explicit TestDelegate(std::chrono::microseconds callTimeout) : AbstractComDelegate(callTimeout) {}

    Guid getClsid() const override { return CLSID_ComGUI; }
    Guid getIid() const override { return IID_IComGUI; }
    std::wstring getName() const override { return L"TestDelegate"; }

    void showConfiguration()
    {
        auto* p = getComInterface();
        // getComInterface() creates or reuses the instance and throws if that fails, before any
        // call is made. call() turns the proxy call's outcome into an HRESULT, which check() turns
        // into an exception.
        check(p->call([&] { p->proxy<GuiProxy>().showConfiguration(); }));
    }
    int serverPid()
    {
        auto* p = getComInterface();
        int pid = -1;
        check(p->call([&] { pid = p->proxy<ProbeProxy>().processId(); }));
        return pid;
    }
    int pingsReceived()
    {
        auto* p = getComInterface();
        int count = -1;
        check(p->call([&] { count = p->proxy<ProbeProxy>().pingsReceived(); }));
        return count;
    }
    int instancesCreated()
    {
        auto* p = getComInterface();
        int count = -1;
        check(p->call([&] { count = p->proxy<ProbeProxy>().instancesCreated(); }));
        return count;
    }
    void fail(HRESULT hr)
    {
        auto* p = getComInterface();
        check(p->call([&] { p->proxy<ProbeProxy>().fail(hr); }));
    }
    void sleep(int milliseconds, bool annotatedAsLong)
    {
        auto* p = getComInterface();
        // The probe offers the same sleep as two methods; only the one annotated as long outlasts
        // the connection's default timeout.
        check(p->call([&] {
            if (annotatedAsLong)
                p->proxy<ProbeProxy>().sleepLong(milliseconds);
            else
                p->proxy<ProbeProxy>().sleep(milliseconds);
        }));
    }

private:
    // Logs the HRESULT in lower-case hex and throws it with the exception, so a failed server
    // method reaches the test as its own code.
    void check(HRESULT hr)
    {
        if (failed(hr)) {
            logger->debugf(L"TestDelegate::call()", L"Failed to make COM call. HRESULT=%x", static_cast<unsigned>(hr));
            throw CommunicationException("Failed to call the test server", hr);
        }
    }
};

// The process's one logger keeps its file and threshold for the whole process (the data
// directory is found once), so they are fixed once, in folders that outlive every test.
class ProcessLogEnvironment : public ::testing::Environment {
public:
    // The settings file is written before the logger first writes, so level 5 holds for the whole
    // run. The first log line then fixes the file inside this environment's folders.
    void SetUp() override
    {
        environment_ = std::make_unique<chxtest::TestEnvironment>();
        chxtest::TestEnvironment::writeFile(settingsFilePath(), "loglevel=5\n");
        Logger::getInstance()->infof(L"ComDelegateTest", L"%s", L"log opened");
    }
    void TearDown() override { environment_.reset(); }

private:
    std::unique_ptr<chxtest::TestEnvironment> environment_;
};

// Registered at namespace scope, so gtest sets it up before any test and tears it down after all
// of them; gtest owns the object.
const auto* const processLog = ::testing::AddGlobalTestEnvironment(new ProcessLogEnvironment);

class ComDelegateTest : public ::testing::Test {
protected:
    // Counted before the environment and bus members are built, so lines logged while they start
    // count as this test's.
    ComDelegateTest() : linesBefore(logLines().size()) {}

    static std::vector<std::wstring> logLines()
    {
        return chxtest::withoutTimestamps(chxtest::readLogFile(Logger::getInstance()->getLogFilePath()));
    }
    // The lines this test has logged.
    std::vector<std::wstring> newLogLines() const
    {
        auto lines = logLines();
        // The min keeps the erase inside the vector when the file now holds fewer lines than were
        // counted.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(linesBefore, lines.size())));
        return lines;
    }
    bool logged(const std::wstring& line) const
    {
        const auto lines = newLogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    template <typename Call>
    static CommunicationException thrownBy(Call call)
    {
        try {
            call();
        } catch (const CommunicationException& exception) {
            return exception;
        }
        // With no exception, the failure is recorded without ending the test, and a placeholder
        // with S_OK is returned so the caller's checks still run.
        ADD_FAILURE() << "no CommunicationException";
        return CommunicationException("none", S_OK);
    }

    const std::size_t linesBefore;
    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
};

TEST_F(ComDelegateTest, FirstCallStartsTheServerAndLaterCallsReuseTheConnection)
{
    chxtest::installTestServer(bus);
    TestDelegate delegate;
    const int pid = delegate.serverPid();
    EXPECT_GT(pid, 0);
    delegate.showConfiguration();
    // The same process answers both probe calls and only one instance was created, so the
    // connection is reused.
    EXPECT_EQ(delegate.serverPid(), pid);
    EXPECT_EQ(delegate.instancesCreated(), 1);
    EXPECT_TRUE(delegate.isAlive());
}

// The check before each call asks the server nothing: the bus tells the delegate's connection
// when the server's connection ends.
TEST_F(ComDelegateTest, KilledServerIsNoticedWithoutAskingItAndReplacedOnTheNextCall)
{
    chxtest::installTestServer(bus);
    TestDelegate delegate;
    const int first = delegate.serverPid();
    ASSERT_GT(first, 0);
    for (int call = 0; call < 3; ++call)
        delegate.showConfiguration();
    EXPECT_TRUE(delegate.isAlive());
    EXPECT_EQ(delegate.pingsReceived(), 0);

    ASSERT_TRUE(chxtest::signalProcess(first, SIGKILL));
    // waitFor polls isAlive() only; no probe call is made before the delegate reports the death.
    EXPECT_TRUE(chxtest::waitFor([&] { return !delegate.isAlive(); })) << "no call needed to notice";
    EXPECT_TRUE(logged(L"INFO AbstractComDelegate::isAlive() COM object TestDelegate is not alive anymore."));

    // This call goes to a new process, and that process counted one instance and no pings.
    const int second = delegate.serverPid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    delegate.showConfiguration();
    EXPECT_EQ(delegate.pingsReceived(), 0);
    EXPECT_EQ(delegate.instancesCreated(), 1);
}

// The server may end so shortly before a call that the bus's news of it has not arrived: the
// call then reaches no server, and is made again on a new one.
TEST_F(ComDelegateTest, CallRightAfterTheServerEndedGoesToANewServer)
{
    chxtest::installTestServer(bus);
    TestDelegate delegate;
    for (int round = 0; round < 3; ++round) {
        const int pid = delegate.serverPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(chxtest::signalProcess(pid, SIGKILL));
        // Only the process's end is awaited, not the delegate's notice, so the next call may still
        // go to the old unique name.
        ASSERT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(pid); }));
        const int next = delegate.serverPid();
        EXPECT_GT(next, 0);
        EXPECT_NE(next, pid);
    }
}

TEST_F(ComDelegateTest, ServerNotInstalledIsClassNotRegisteredAndLaterCallsTryAgain)
{
    TestDelegate delegate;
    // Nothing is installed yet, so creating the instance fails with REGDB_E_CLASSNOTREG. The
    // delegate keeps no failure, and once the server is installed the next call starts it.
    const auto failure = thrownBy([&] { delegate.showConfiguration(); });
    EXPECT_STREQ(failure.what(), "Failed to COM create instance");
    EXPECT_EQ(failure.getHResult(), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(logged(L"ERROR AbstractComDelegate::getComInterface() Failed to COM create instance for "
                       L"TestDelegate. HRESULT: 80040154"));

    chxtest::installTestServer(bus);
    EXPECT_GT(delegate.serverPid(), 0);
}

TEST_F(ComDelegateTest, UnreachableBusIsTheInitFailure)
{
    // A socket path inside the test's root where no bus listens, so connecting to the session bus
    // fails.
    environment.setVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (environment.root() / "no-bus").string());
    TestDelegate delegate;
    const auto failure = thrownBy([&] { delegate.showConfiguration(); });
    EXPECT_STREQ(failure.what(), "Failed to init COM");
    EXPECT_TRUE(failed(failure.getHResult()));
    const auto lines = newLogLines();
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 is a prefix test. The HRESULT after the prefix is not compared; the
    // check above only requires it to be a failure.
    EXPECT_EQ(lines.back().rfind(L"ERROR AbstractComDelegate::getComInterface() Failed init COM for TestDelegate. HRESULT: ", 0), 0u)
        << lines.back();
}

TEST_F(ComDelegateTest, SingleUseServerGivesEachDelegateItsOwnProcess)
{
    // true installs the server as single-use, so each delegate's request starts its own process.
    chxtest::installTestServer(bus, true);
    TestDelegate first;
    TestDelegate second;
    const int firstPid = first.serverPid();
    const int secondPid = second.serverPid();
    EXPECT_GT(firstPid, 0);
    EXPECT_GT(secondPid, 0);
    EXPECT_NE(firstPid, secondPid);
}

TEST_F(ComDelegateTest, FailedServerMethodThrowsItsHResult)
{
    chxtest::installTestServer(bus);
    TestDelegate delegate;
    // fail() makes the server answer with the given HRESULT, which comes back unchanged in the
    // exception.
    const auto failure = thrownBy([&] { delegate.fail(hresult(0x8004DEAD)); });
    EXPECT_EQ(failure.getHResult(), hresult(0x8004DEAD));
    EXPECT_TRUE(logged(L"DEBUG TestDelegate::call() Failed to make COM call. HRESULT=8004dead"));
    // The connection survives a failed call.
    EXPECT_EQ(delegate.instancesCreated(), 1);
}

TEST_F(ComDelegateTest, LongCallsOutlastTheDefaultTimeOutOthersDoNot)
{
    chxtest::installTestServer(bus);
    // A 300 ms default against a 1200 ms sleep: only the long-annotated call finishes, and the
    // plain one ends in RPC_E_TIMEOUT.
    TestDelegate delegate(std::chrono::milliseconds(300));
    delegate.sleep(1200, true);
    EXPECT_EQ(thrownBy([&] { delegate.sleep(1200, false); }).getHResult(), RPC_E_TIMEOUT);
}

} // namespace
