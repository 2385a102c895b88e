// The watchpost program on the private bus, started by activation as a client would start it,
// watching a real working copy and reporting to a fake core server.
#include "../../zbcommon/LogFileReader.h"
#include "FakeServer.h"
#include "PrivateBus.h"
#include "ProcessState.h"
#include "SvnFixture.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComEventAdapterProxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <thread>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

using AdapterProxy = com::quarnel::Chronodex::IComEventAdapter_proxy;

const platform::dbus::ComClassTarget EVENT_ADAPTER{std::string(COM_CLASS_ComEventAdapter.busName),
                                                   CLSID_ComEventAdapter, IID_IComEventAdapter};

// One active, recursive job with id 1 on the given folder, with the repository in the general
// section.
std::string configurationWithJob(const fs::path& repository, const fs::path& folder)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<zb config-version="3">
    <general>
        <repository path=")" + repository.string() + R"(" />
        <default>
            <tracking-options recursive="1" hidden-files="0" fallback-action="include" track-type="AUTO">
                <filter-criterias />
            </tracking-options>
        </default>
    </general>
    <jobs lastid="1">
        <job id="1" path=")" + folder.string() + R"(" state="ACTIVE">
            <tracking-options recursive="1" hidden-files="0" fallback-action="include" track-type="AUTO">
                <filter-criterias />
            </tracking-options>
        </job>
    </jobs>
</zb>
)";
}

class WatchpostEndToEndTest : public testing::Test {
protected:
    WatchpostEndToEndTest()
    {
        chxtest::TestEnvironment::writeFile(env.configHome() / "Quarnel/Chronodex.conf", "loglevel=5\n");
        // Lets the bus start the program with -Embedding when a client first asks for the name.
        bus.installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST, {"-Embedding"});
    }

    ~WatchpostEndToEndTest() override
    {
        // The bus, not the test, started the process, so a process that is still alive is killed
        // here.
        if (adapterPid > 0 && chxtest::processRuns(adapterPid))
            chxtest::signalProcess(adapterPid, SIGKILL);
    }

    fs::path configFile() const { return env.dataHome() / "Chronodex/zb.xml"; }
    fs::path logFile() const { return env.dataHome() / "Chronodex/CHX-EventAdapter.log"; }

    // Tests that never call this write their own configuration instead.
    void trackWorkingCopy()
    {
        svn = std::make_unique<chxtest::SvnFixture>(env.root() / "svn");
        chxtest::TestEnvironment::writeFile(configFile(), configurationWithJob(svn->repository(), svn->workingCopy()));
    }

    // Activates watchpost through its service file, as a client's first call would.
    AdapterProxy& activate()
    {
        EXPECT_EQ(platform::dbus::ComConnection::open(connection), platform::S_OK);
        // Creating the instance makes the bus activate the program. If that fails, the program's
        // log goes into the exception.
        const auto hr = platform::dbus::createComInstance(*connection, EVENT_ADAPTER, adapter);
        if (hr != platform::S_OK)
            throw std::runtime_error("watchpost was not activated: " + std::to_string(hr) + "\n" + logText());
        // The process that serves the object gives the pid used for signals and for liveness
        // checks.
        adapterPid = bus.processServing(adapter->peer());
        return adapter->proxy<AdapterProxy>();
    }

    std::string logText() const
    {
        std::string text;
        // Joins the log lines with newlines so they can be appended to failure messages.
        for (const auto& line : chxtest::withoutTimestamps(chxtest::readLogFile(logFile())))
            text += std::string(line.begin(), line.end()) + "\n";
        return text;
    }

    bool logHas(const std::wstring& line) const
    {
        const auto lines = chxtest::withoutTimestamps(chxtest::readLogFile(logFile()));
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The core-server calls about files, as "method path [path|flag]".
    static std::vector<std::string> fileCalls(const chxtest::FakeServer& core)
    {
        std::vector<std::string> calls;
        for (const auto& call : core.journal()) {
            // rfind at position 0 tests for the "notify" prefix, so only file notifications are
            // kept.
            if (call.method.rfind("notify", 0) != 0)
                continue;
            std::string text = call.method;
            for (const auto& argument : call.args)
                text += " " + (argument.isString() ? argument.asString() : std::to_string(argument.asNumber()));
            calls.push_back(text);
        }
        return calls;
    }

    static bool waitForFileCalls(const chxtest::FakeServer& core, std::size_t count)
    {
        return chxtest::waitFor([&] { return fileCalls(core).size() >= count; }, 30s);
    }

    chxtest::TestEnvironment env;
    chxtest::PrivateBus bus;
    std::unique_ptr<chxtest::SvnFixture> svn;
    std::unique_ptr<platform::dbus::ComConnection> connection;
    std::unique_ptr<platform::dbus::ComObject> adapter;
    // -1 until activate finds the serving process.
    pid_t adapterPid = -1;
};

TEST_F(WatchpostEndToEndTest, FileChangesInAWorkingCopyReachTheCoreServerInOrder)
{
    trackWorkingCopy();
    svn->addCommittedFile("versioned.txt");
    svn->addCommittedFile("old-name.txt");
    svn->addCommittedFile("doomed.txt");
    chxtest::FakeServer core(chxtest::coreServerAddress());

    auto& watchpost = activate();
    // With a job in the configuration, the program has already started its adapter when activated.
    EXPECT_EQ(watchpost.isAdapterStarted(), 1);
    const std::string wc = svn->workingCopy().string();

    svn->writeFile("created.txt", "new\n");
    // Each change waits for its report before the next one is made, so the order in the core
    // server's journal is fixed.
    ASSERT_TRUE(waitForFileCalls(core, 1)) << logText();
    svn->writeFile("versioned.txt", "changed\n");
    ASSERT_TRUE(waitForFileCalls(core, 2)) << logText();
    // A rename arrives as one call naming the new path first and the old path second.
    fs::rename(svn->path("old-name.txt"), svn->path("new-name.txt"));
    ASSERT_TRUE(waitForFileCalls(core, 3)) << logText();
    fs::remove(svn->path("doomed.txt"));
    ASSERT_TRUE(waitForFileCalls(core, 4)) << logText();

    EXPECT_THAT(fileCalls(core), ElementsAre("notifyCreated " + wc + "/created.txt 0",
                                             "notifyChanged " + wc + "/versioned.txt",
                                             "notifyRenamed " + wc + "/new-name.txt " + wc + "/old-name.txt",
                                             "notifyDeleted " + wc + "/doomed.txt"));

    watchpost.quit();
    // quit must end the whole process, not just the adapter.
    EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(adapterPid); }));
    EXPECT_TRUE(logHas(L"INFO WatchpostMain::main Event Adapter started ----------------------------------------------------------"));
    EXPECT_TRUE(logHas(L"INFO WatchpostMain::main Using config file '" + configFile().wstring() + L"'"));
    EXPECT_TRUE(logHas(L"INFO WatchpostMain::main Tracking file/dir '" + svn->workingCopy().wstring() + L"'"));
    EXPECT_TRUE(logHas(L"DEBUG CComEventAdapter::quit Entering"));
}

TEST_F(WatchpostEndToEndTest, CoreServerRestartedMidBurstLosesNothingAfterwards)
{
    trackWorkingCopy();
    auto core = std::make_unique<chxtest::FakeServer>(chxtest::coreServerAddress());
    activate();

    for (int i = 0; i < 20; ++i)
        svn->writeFile("burst-" + std::to_string(i) + ".txt");
    ASSERT_TRUE(waitForFileCalls(*core, 1)) << logText();
    // The core server goes away mid-burst, and a new one listens at the same address. Nothing is
    // checked about the burst itself.
    core->kill();
    core = std::make_unique<chxtest::FakeServer>(chxtest::coreServerAddress());

    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        const auto path = svn->writeFile("after-" + std::to_string(i) + ".txt");
        expected.push_back("notifyCreated " + path.string() + " 0");
    }
    // Keeps only the calls for after- files, which the new server must receive.
    const auto callsAfterRestart = [&] {
        auto calls = fileCalls(*core);
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.find("/after-") == std::string::npos; }),
                    calls.end());
        return calls;
    };
    ASSERT_TRUE(chxtest::waitFor([&] { return callsAfterRestart().size() >= expected.size(); }, 30s)) << logText();
    auto calls = callsAfterRestart();
    // Both lists are sorted, so only that each file is reported is checked, not the order.
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
}

// A database library closing its database writes its log into it and deletes both side files
// within a millisecond, closing one after its deletion: the kernel then reports a finished write
// of a name that is gone. The core server hears of the change and of both deletions.
TEST_F(WatchpostEndToEndTest, FilesClosedAfterTheirDeletionAreReportedDeleted)
{
    trackWorkingCopy();
    for (const char* file : {"app.db", "app.db-wal", "app.db-shm"})
        svn->addCommittedFile(file);
    chxtest::FakeServer core(chxtest::coreServerAddress());
    activate();

    const std::string wal = svn->path("app.db-wal").string();
    const std::string shm = svn->path("app.db-shm").string();
    // Both files are opened for appending before they are deleted.
    const int walFile = ::open(wal.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int shmFile = ::open(shm.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(walFile, 0);
    ASSERT_GE(shmFile, 0);
    ASSERT_EQ(::write(walFile, "log\n", 4), 4);
    ASSERT_EQ(::write(shmFile, "index\n", 6), 6);
    svn->writeFile("app.db", "checkpoint\n");
    // Unlink comes before close, so the kernel reports a finished write on a name that no longer
    // exists.
    ASSERT_EQ(::unlink(wal.c_str()), 0);
    ASSERT_EQ(::close(walFile), 0);
    ASSERT_EQ(::unlink(shm.c_str()), 0);
    ASSERT_EQ(::close(shmFile), 0);

    const std::vector<std::string> expected{"notifyChanged " + svn->path("app.db").string(), "notifyDeleted " + wal,
                                            "notifyDeleted " + shm};
    // Each expected call must appear somewhere in the calls; order is not checked.
    const auto reported = [&] {
        const std::vector<std::string> calls = fileCalls(core);
        return std::all_of(expected.begin(), expected.end(), [&](const std::string& call) {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    };
    EXPECT_TRUE(chxtest::waitFor(reported, 30s)) << testing::PrintToString(fileCalls(core)) << "\n" << logText();
}

// `rm -rf dist; mkdir dist` with new files: the core server compares the folder with what it
// recorded when it hears of the folder's deletion or creation, and merges the deletions of the
// old items reported after those; one reported before them would be a revision of its own.
TEST_F(WatchpostEndToEndTest, AFolderMadeAgainIsReportedBeforeAnyDeletionOfItsOldItems)
{
    trackWorkingCopy();
    // Three hundred committed files make the deletion of the old items long enough to race the
    // folder's new creation.
    for (int i = 0; i < 300; ++i)
        svn->writeFile("dist/old" + std::to_string(i) + ".js");
    svn->add("dist");
    svn->commit();
    chxtest::FakeServer core(chxtest::coreServerAddress());
    activate();
    const std::string dist = svn->path("dist").string();

    fs::remove_all(dist);
    svn->makeFolder("dist");
    for (int i = 0; i < 3; ++i)
        svn->writeFile("dist/new" + std::to_string(i) + ".js");

    // Either the deletion or the new creation of dist itself counts as the folder call.
    const auto isFolderCall = [&](const std::string& call) {
        return call == "notifyDeleted " + dist || call == "notifyCreated " + dist + " 0";
    };
    ASSERT_TRUE(chxtest::waitFor(
        [&] {
            const std::vector<std::string> calls = fileCalls(core);
            return std::find_if(calls.begin(), calls.end(), isFolderCall) != calls.end();
        },
        30s))
        << testing::PrintToString(fileCalls(core)) << "\n" << logText();
    const std::vector<std::string> calls = fileCalls(core);
    const auto folderCall = std::find_if(calls.begin(), calls.end(), isFolderCall);
    const std::string oldItems = "notifyDeleted " + dist + "/";
    // Every call before the first folder call must be something other than a deletion under dist/.
    EXPECT_TRUE(std::none_of(calls.begin(), folderCall,
                             [&](const std::string& call) { return call.starts_with(oldItems); }))
        << testing::PrintToString(calls);
}

// A long copy or build that changes something every 200 ms never leaves a quiet moment: its
// changes must still reach the core server while it goes on, in order, each once.
TEST_F(WatchpostEndToEndTest, SteadyTrickleOfChangesIsReportedWhileItLasts)
{
    trackWorkingCopy();
    chxtest::FakeServer core(chxtest::coreServerAddress());
    activate();

    // 100 files at one every 200 ms come to 20 s.
    constexpr int files = 100; // one every 200 ms: 20 s
    std::atomic<bool> trickling = true;
    std::thread trickle([&] {
        for (int i = 0; i < files; ++i) {
            svn->writeFile("trickle-" + std::to_string(1000 + i) + ".txt");
            std::this_thread::sleep_for(200ms);
        }
        trickling = false;
    });
    // True only if the first call arrived while the writer thread was still running. The flag is
    // read again after waitFor returns.
    const bool reportedWhileTrickling = chxtest::waitFor([&] { return !fileCalls(core).empty() || !trickling; }, 60s)
                                        && trickling;
    trickle.join();
    EXPECT_TRUE(reportedWhileTrickling) << logText();

    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i)
        expected.push_back("notifyCreated " + svn->path("trickle-" + std::to_string(1000 + i) + ".txt").string() + " 0");
    // A file whose creation and first write fall into two chunks is reported twice in a row.
    const auto distinctCalls = [&] {
        auto calls = fileCalls(core);
        // std::unique removes only adjacent duplicates, which is the doubled report the comment
        // above describes.
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        return calls;
    };
    ASSERT_TRUE(chxtest::waitFor([&] { return distinctCalls().size() >= expected.size(); }, 30s)) << logText();
    // After adjacent duplicates are removed, each file appears once, in the order it was created.
    EXPECT_EQ(distinctCalls(), expected);
}

// A report the core server refuses is an ERROR, and once the server answers again the job is
// brought up to date: the core server hears a change of the job's folder.
TEST_F(WatchpostEndToEndTest, RefusedReportIsAnErrorAndTheJobIsBroughtUpToDateAfterwards)
{
    trackWorkingCopy();
    chxtest::FakeServer core(chxtest::coreServerAddress());
    // The fake server refuses every notifyCreated with this HRESULT. The program logs it in hex
    // without a prefix, as the waited-for line shows.
    core.fail("notifyCreated", platform::hresult(0x80004005));
    activate();
    const std::string wc = svn->workingCopy().string();

    svn->writeFile("refused.txt");
    ASSERT_TRUE(chxtest::waitFor([&] { return logHas(L"ERROR FSEventHandlerDelegate::notifyCreated() Failed to make COM call. HRESULT=80004005"); }, 30s))
        << logText();
    // Once reset, the server answers normally again. The program must then report a change of the
    // working-copy root itself.
    core.reset();
    ASSERT_TRUE(chxtest::waitFor([&] {
        const auto calls = fileCalls(core);
        return std::find(calls.begin(), calls.end(), "notifyChanged " + wc) != calls.end();
    }, 60s)) << logText();
}

TEST_F(WatchpostEndToEndTest, StopSignalStopsTheAdapterAndEndsTheProgram)
{
    trackWorkingCopy();
    chxtest::FakeServer core(chxtest::coreServerAddress());
    activate();
    // SIGTERM must stop each watcher and then the adapter before the process exits.
    ASSERT_TRUE(chxtest::signalProcess(adapterPid, SIGTERM));
    EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(adapterPid); }));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::stopEventWatcher Spotting fs event watcher for file/dir '" +
                       svn->workingCopy().wstring() + L"'"));
    EXPECT_TRUE(logHas(L"INFO EventAdapterManager::stopAdapter Event Adpater now in state STOPPED!"));
}

TEST_F(WatchpostEndToEndTest, UnreadableConfigurationIsAnErrorAndNothingIsWatched)
{
    // Truncated XML that cannot be parsed.
    chxtest::TestEnvironment::writeFile(configFile(), "<zb><general>");
    auto& watchpost = activate();
    // The adapter still reports itself started, but it watches nothing.
    EXPECT_EQ(watchpost.isAdapterStarted(), 1);
    EXPECT_TRUE(logHas(L"ERROR WatchpostMain::main Could not load config file '" + configFile().wstring() +
                       L"'. No folder is watched."))
        << logText();
    watchpost.quit();
}

} // namespace
