/*
 * Checks, against a fake core server on a private bus, that SystemAdminDelegate sends each admin
 * call with the arguments the interface defines, hands back the answers, and throws and logs when
 * a call fails. It also checks that FSEventHandlerDelegate delivers file events one at a time and
 * in batches. One table of admin cases feeds the fixture's shared argument and failure checks.
 * Where a service file is installed, the bus can start the fake. The server-start policies are
 * then tested by quitting that fake and polling whether its bus name has an owner. Helpers build
 * batches of all four report kinds and the call each report must produce, and the batch tests
 * compare these with the server's journal in order.
 */
#include "DelegateFixture.h"
#include "FakeServerRemote.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/TextEncoding.h"
#include "platform/dbus/NameOwner.h"
#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/SystemQuitMark.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using chxtest::FakeValue;
using AdminCase = chxtest::DelegateCallCase<SystemAdminDelegate>;

// Asks the bus whether anything owns the core server's name. A failed query fails the test but
// does not stop it, and the function then returns false.
bool coreServerRuns()
{
    bool owned = false;
    EXPECT_EQ(platform::dbus::isNameOwned(std::string(COM_CLASS_ComHubworks.busName), owned), platform::S_OK);
    return owned;
}

// Empty subclass so that TEST_F gets the fixture's own environment, full log and private bus.
class AdminAndEventDelegatesTest : public chxtest::DelegateTest {};

// Shared by both admin tests. No row sets logsAtErrorLevel, so every failure is expected as a
// DEBUG line. Some rows show argument conversions. setShowSystemTrayIcon(true, 1) must arrive as
// {1, 1}. setTaggedOnlyDefault(false) must arrive as {0}. The trailing slash of "/mnt/new repo/"
// must be gone. Both repository-creating calls reach the same interface method,
// createNewRepository.
std::vector<AdminCase> everyAdminOperation()
{
    // Most rows expect this prefix plus the method name as their exception text. The two
    // createNewRepository rows instead expect a text that names the delegate.
    const std::string prefix = "Failed make COM call AdminServer::";
    return {
        {"getRepositoryPath", [](auto& d) { d.getRepositoryPath(); }, {}, L"SystemAdminDelegate::getRepositoryPath()",
         prefix + "getRepositoryPath"},
        {"setShowSystemTrayIcon", [](auto& d) { d.setShowSystemTrayIcon(true, 1); }, {1, 1},
         L"SystemAdminDelegate::setShowSystemTrayIcon()", prefix + "setShowSystemTrayIcon"},
        {"getShowSystemTrayIcon", [](auto& d) { long value = 0; d.getShowSystemTrayIcon(value); }, {},
         L"SystemAdminDelegate::getShowSystemTrayIcon()", prefix + "getShowSystemTrayIcon"},
        {"setTaggedOnlyDefault", [](auto& d) { d.setTaggedOnlyDefault(false); }, {0},
         L"SystemAdminDelegate::setTaggedOnlyDefault()", prefix + "setTaggedOnlyDefault"},
        {"getTaggedOnlyDefault", [](auto& d) { d.getTaggedOnlyDefault(); }, {},
         L"SystemAdminDelegate::getTaggedOnlyDefault()", prefix + "getTaggedOnlyDefault"},
        {"migrateRepository", [](auto& d) { d.migrateRepository(FileLocation(L"/mnt/new repo/")); }, {"/mnt/new repo"},
         L"SystemAdminDelegate::migrateRepository()", prefix + "migrateRepository"},
        {"startSystem", [](auto& d) { d.startSystem(); }, {}, L"SystemAdminDelegate::startSystem()",
         prefix + "startSystem"},
        {"createNewRepository", [](auto& d) { d.createNewRepository(FileLocation(L"/data/repo")); }, {"/data/repo"},
         L"SystemAdminDelegate::createNewRepository()", "Failed make COM call SystemAdminDelegate::createNewRepository"},
        // No drive letters to resolve: the path goes on as given.
        {"createNewRepository", [](auto& d) { d.createNewRepositoryAtUncPath(FileLocation(L"/srv/share/repo")); },
         {"/srv/share/repo"}, L"SystemAdminDelegate::createNewRepository()",
         "Failed make COM call SystemAdminDelegate::createNewRepository"},
        {"quitHubworks", [](auto& d) { d.quitHubworks(); }, {}, L"SystemAdminDelegate::quitHubworks()",
         prefix + "quitHubworks"},
    };
}

// The fixture clears the journal before each row, so every operation must produce exactly one call
// of its own.
TEST_F(AdminAndEventDelegatesTest, EachAdminOperationSendsItsArgumentsAsTheInterfaceDefinesThem)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    expectArgumentsArrive(core, everyAdminOperation());
}

// Before each row the fixture resets the fake and makes only that row's method fail with
// 0x80070005. It then expects the row's text, that HRESULT, and the DEBUG line.
TEST_F(AdminAndEventDelegatesTest, EachFailedAdminOperationThrowsItsTextAndLogsItsLine)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    expectFailuresThrownAndLogged(core, everyAdminOperation());
}

// Answers are set per method before the delegate is made. getShowSystemTrayIcon answers {7, 42}:
// the first value becomes the return value, where 7 counts as true, and the second fills the out
// parameter. migrateRepository and startSystem each answer a list of message then code, which
// becomes ErrorData.
TEST_F(AdminAndEventDelegatesTest, AdminAnswersComeBack)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.answer("getRepositoryPath", {"/home/u/.local/share/Chronodex/repository"});
    core.answer("getShowSystemTrayIcon", {7, 42});
    core.answer("getTaggedOnlyDefault", {1});
    core.answer("migrateRepository", {FakeValue::list({"Pick another folder", 50})});
    core.answer("startSystem", {FakeValue::list({"", 0})});
    core.answer("createNewRepository", {1});
    SystemAdminDelegate admin;

    EXPECT_EQ(admin.getRepositoryPath().toString(), L"/home/u/.local/share/Chronodex/repository");
    long value = 0;
    EXPECT_TRUE(admin.getShowSystemTrayIcon(value)) << "any non-zero byte is true";
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(admin.getTaggedOnlyDefault());
    const ErrorData moved = admin.migrateRepository(FileLocation(L"/mnt/x"));
    EXPECT_EQ(moved.code, 50);
    EXPECT_EQ(moved.message, L"Pick another folder");
    const ErrorData started = admin.startSystem();
    EXPECT_EQ(started.code, 0);
    EXPECT_EQ(started.message, L"");
    EXPECT_TRUE(admin.createNewRepository(FileLocation(L"/data/repo")));
}

// Quitting a core server that is not running must not start it just to quit it.
TEST_F(AdminAndEventDelegatesTest, QuittingAStoppedCoreServerDoesNotStartIt)
{
    // Installing the service file lets the bus start the fake on demand. Any call that reached the
    // server would therefore start it, so quitHubworks must find out on its own whether the server
    // runs.
    bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_FAKE_HUBWORKS, {"core"});
    SystemAdminDelegate admin;
    EXPECT_NO_THROW(admin.quitHubworks());
    EXPECT_FALSE(coreServerRuns());
    EXPECT_TRUE(log.contains(L"DEBUG SystemAdminDelegate::quitHubworks() The server is not running; there is nothing to stop."));

    // The same service file does start it for any other call.
    admin.getTaggedOnlyDefault();
    // Shows that the server being stopped afterwards is due to quitHubworks, not to a broken
    // service file.
    EXPECT_TRUE(coreServerRuns());
}

// A delegate told to reach only a running core server (a window following what changes
// elsewhere) starts none, says so in a DEBUG line only, and reaches one that runs; when the one
// it reached ends, it does not start another either.
TEST_F(AdminAndEventDelegatesTest, ADelegateForRunningServersOnlyStartsNone)
{
    // The service file is installed, so only the delegate's OnlyWhenRunning policy keeps the bus
    // from starting the server.
    bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_FAKE_HUBWORKS, {"core"});
    SystemAdminDelegate follower;
    follower.setServerStart(AbstractComDelegate::ServerStart::OnlyWhenRunning);
    // Being refused for "not running" yields RPC_S_SERVER_UNAVAILABLE and writes no ERROR line.
    const CommunicationException notRunning = thrownBy([&] { follower.getTaggedOnlyDefault(); });
    EXPECT_EQ(notRunning.getHResult(), platform::RPC_S_SERVER_UNAVAILABLE);
    EXPECT_FALSE(coreServerRuns());
    EXPECT_FALSE(log.contains(L"ERROR"));

    // A delegate with the default policy starts the server, after which the follower reaches that
    // same running server.
    SystemAdminDelegate user;
    user.getTaggedOnlyDefault(); // has the bus start it
    ASSERT_TRUE(coreServerRuns());
    EXPECT_NO_THROW(follower.getTaggedOnlyDefault());

    // Asks the running fake to quit, then polls the name owner for up to 30 seconds. The follower
    // must not start a new server over the name it lost.
    chxtest::FakeServerRemote(std::string(COM_CLASS_ComHubworks.busName)).quit();
    ASSERT_TRUE(chxtest::waitFor([] { return !coreServerRuns(); }, std::chrono::seconds(30)));
    EXPECT_THROW(follower.getTaggedOnlyDefault(), CommunicationException);
    EXPECT_FALSE(coreServerRuns());
}

// Watchpost's reports follow the system: they have the bus start a core server that ended
// without being asked, but not one quit on purpose, until a start by someone else clears that.
TEST_F(AdminAndEventDelegatesTest, AReportStartsACoreServerThatEndedUnaskedButNotOneQuitOnPurpose)
{
    // UnlessQuitOnPurpose starts a server only while no quit mark is present in the current data
    // folder.
    bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_FAKE_HUBWORKS, {"core"});
    FSEventHandlerDelegate reports;
    reports.setServerStart(AbstractComDelegate::ServerStart::UnlessQuitOnPurpose);
    EXPECT_TRUE(reports.notifyChanged(L"/docs/a.txt")) << "a server that ended unasked is started";
    EXPECT_TRUE(coreServerRuns());

    // The mark is set before the quit, so the server counts as quit on purpose and the next report
    // must be refused without starting it.
    SystemQuitMark::set(currentDataFolder());
    chxtest::FakeServerRemote(std::string(COM_CLASS_ComHubworks.busName)).quit();
    ASSERT_TRUE(chxtest::waitFor([] { return !coreServerRuns(); }, std::chrono::seconds(30)));
    const CommunicationException quit = thrownBy([&] { reports.notifyChanged(L"/docs/b.txt"); });
    EXPECT_EQ(quit.getHResult(), platform::RPC_S_SERVER_UNAVAILABLE);
    EXPECT_FALSE(coreServerRuns());
    EXPECT_FALSE(log.contains(L"ERROR"));

    // With the mark gone, the same policy has the bus start the server again.
    SystemQuitMark::clear(currentDataFolder()); // as the next start of a core server does
    EXPECT_TRUE(reports.notifyChanged(L"/docs/c.txt"));
    EXPECT_TRUE(coreServerRuns());
}

// The fake records calls in arrival order. notifyCreated's bool must arrive as 1 or 0.
// notifyRenamed keeps its argument order, here "/docs/b.txt" then "/docs/a.txt".
TEST_F(AdminAndEventDelegatesTest, EventsArriveInOrderWithTheirPathsAndFlag)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    FSEventHandlerDelegate events;
    events.notifyChanged(L"/docs/a.txt");
    events.notifyDeleted(L"/docs/gone.txt");
    events.notifyCreated(L"/docs/new.txt", true);
    events.notifyCreated(L"/docs/other.txt", false);
    events.notifyRenamed(L"/docs/b.txt", L"/docs/a.txt");

    const auto calls = core.journal();
    ASSERT_EQ(calls.size(), 5u);
    const std::vector<std::pair<std::string, std::vector<FakeValue>>> expected{
        {"notifyChanged", {"/docs/a.txt"}},
        {"notifyDeleted", {"/docs/gone.txt"}},
        {"notifyCreated", {"/docs/new.txt", 1}},
        {"notifyCreated", {"/docs/other.txt", 0}},
        {"notifyRenamed", {"/docs/b.txt", "/docs/a.txt"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].method, expected[i].first);
        EXPECT_EQ(calls[i].args, expected[i].second);
    }
}

// A refused event is not repeated by the delegate, but it is an ERROR, and the caller learns of it
// so that it can have the job brought up to date.
TEST_F(AdminAndEventDelegatesTest, RefusedEventIsAnErrorAndReportedToTheCaller)
{
    // Each method is called twice. The first call succeeds. The second is refused with 0x80070005
    // and must return false rather than throw, and it must log ERROR, not DEBUG.
    chxtest::FakeServer core(chxtest::coreServerAddress());
    const std::vector<std::pair<std::string, std::function<bool(FSEventHandlerDelegate&)>>> cases{
        {"notifyChanged", [](auto& d) { return d.notifyChanged(L"/a"); }},
        {"notifyDeleted", [](auto& d) { return d.notifyDeleted(L"/a"); }},
        {"notifyCreated", [](auto& d) { return d.notifyCreated(L"/a", false); }},
        {"notifyRenamed", [](auto& d) { return d.notifyRenamed(L"/b", L"/a"); }},
    };
    FSEventHandlerDelegate events;
    for (const auto& [method, call] : cases) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(call(events));
        core.fail(method, FAILURE);
        bool delivered = true;
        EXPECT_NO_THROW(delivered = call(events));
        EXPECT_FALSE(delivered);
        EXPECT_TRUE(log.contains(L"ERROR FSEventHandlerDelegate::" + platform::fromUtf8(method)
                                 + L"() Failed to make COM call. HRESULT=80070005"));
        EXPECT_FALSE(log.contains(debugFailureLine(L"FSEventHandlerDelegate::" + platform::fromUtf8(method) + L"()")));
    }
    // Four methods times two calls gives eight. The journal records refused calls too, so any
    // resend would push the count above eight.
    EXPECT_EQ(core.journal().size(), 8u) << "an event the server refused is not repeated";
}

// A core server that dies while an event is on its way loses nothing: the event reaches the
// server the bus starts in its place, once.
TEST_F(AdminAndEventDelegatesTest, EventWhoseCoreServerDiedIsReportedOnceToItsSuccessor)
{
    // For each method the fake is made to die on that call. The bus then starts a fresh fake, and
    // a journal read afterwards must hold exactly that one call. The loss of the first server
    // shows as a DEBUG line with 800706be.
    const std::string coreName(COM_CLASS_ComHubworks.busName);
    bus.installService(coreName, CHX_FAKE_HUBWORKS, {"core"});
    const std::vector<std::tuple<std::string, std::function<void(FSEventHandlerDelegate&)>, std::vector<FakeValue>>>
        cases{
            {"notifyChanged", [](auto& d) { d.notifyChanged(L"/docs/a.txt"); }, {"/docs/a.txt"}},
            {"notifyDeleted", [](auto& d) { d.notifyDeleted(L"/docs/a.txt"); }, {"/docs/a.txt"}},
            {"notifyCreated", [](auto& d) { d.notifyCreated(L"/docs/a.txt", true); }, {"/docs/a.txt", 1}},
            {"notifyRenamed", [](auto& d) { d.notifyRenamed(L"/docs/b.txt", L"/docs/a.txt"); },
             {"/docs/b.txt", "/docs/a.txt"}},
        };
    FSEventHandlerDelegate events;
    for (const auto& [method, call, args] : cases) {
        SCOPED_TRACE(method);
        chxtest::FakeServerRemote(coreName).dieOnCall(method);
        EXPECT_NO_THROW(call(events));

        const auto received = chxtest::FakeServerRemote(coreName).journal();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, method);
        EXPECT_EQ(received[0].args, args);
        EXPECT_TRUE(log.contains(L"DEBUG FSEventHandlerDelegate::" + platform::fromUtf8(method)
                                 + L"() Failed to make COM call. HRESULT=800706be"));
    }
}

// The texts the reports' paths are views of.
std::vector<std::wstring> pathTexts(std::size_t count)
{
    // The tests hold the returned vector in a named local for as long as the reports built from it
    // are used.
    std::vector<std::wstring> paths;
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(L"/docs/" + std::to_wstring(i));
    return paths;
}

// Kinds cycle by index modulo 4: 0 Changed, 1 Deleted, 2 Created, 3 Renamed. Every Renamed report
// uses "/docs/old" as its second path. A Created report has fromRename set only when i % 8 == 2,
// so index 2 is true, 6 is false and 10 is true.
std::vector<FileEventReport> reportsOfEveryKind(const std::vector<std::wstring>& paths)
{
    std::vector<FileEventReport> reports;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::wstring& path = paths[i];
        switch (i % 4) {
        case 0:
            reports.push_back({FileEventReport::Kind::Changed, path, {}, false});
            break;
        case 1:
            reports.push_back({FileEventReport::Kind::Deleted, path, {}, false});
            break;
        case 2:
            reports.push_back({FileEventReport::Kind::Created, path, {}, i % 8 == 2});
            break;
        default:
            reports.push_back({FileEventReport::Kind::Renamed, path, L"/docs/old", false});
        }
    }
    return reports;
}

// What the core server must receive for a report, as the single methods send it.
std::pair<std::string, std::vector<FakeValue>> expectedCall(const FileEventReport& report)
{
    // Renamed falls out of the switch to the final return, which sends the path and then the
    // second path. Index 3, for example, gives notifyRenamed {"/docs/3", "/docs/old"}.
    const std::string path = platform::toUtf8(report.path);
    switch (report.kind) {
    case FileEventReport::Kind::Changed:
        return {"notifyChanged", {path}};
    case FileEventReport::Kind::Deleted:
        return {"notifyDeleted", {path}};
    case FileEventReport::Kind::Created:
        return {"notifyCreated", {path, report.fromRename ? 1 : 0}};
    case FileEventReport::Kind::Renamed:
        break;
    }
    return {"notifyRenamed", {path, platform::toUtf8(report.secondPath)}};
}

// Reports sent one after the other without waiting for each answer arrive in order, each once;
// a refused one in the middle is an ERROR and answered as not taken, the others as taken.
TEST_F(AdminAndEventDelegatesTest, EventsSentInOneGoArriveInOrderAndARefusalStaysItsOwn)
{
    // Only notifyDeleted is refused. With 150 reports, those at indexes 1, 5, 9 and so on must
    // come back as not taken, still with an empty failure text. The callback records each index it
    // is asked about.
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.fail("notifyDeleted", FAILURE);
    const auto paths = pathTexts(150); // more than are sent before the first answer
    const auto reports = reportsOfEveryKind(paths);
    std::vector<std::size_t> asked;
    FSEventHandlerDelegate events;
    const auto answers = events.notifyInOrder(reports, [&](std::size_t index) {
        asked.push_back(index);
        return true;
    });

    ASSERT_EQ(answers.size(), reports.size());
    // The batch does not wait for every answer before returning, so the test waits for all 150
    // calls to be journaled before reading the journal.
    ASSERT_TRUE(core.waitForCalls(reports.size()));
    const auto calls = core.journal();
    ASSERT_EQ(calls.size(), reports.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [method, args] = expectedCall(reports[i]);
        EXPECT_EQ(calls[i].method, method);
        EXPECT_EQ(calls[i].args, args);
        EXPECT_EQ(answers[i].taken, reports[i].kind != FileEventReport::Kind::Deleted);
        EXPECT_EQ(answers[i].failure, "");
        EXPECT_EQ(asked[i], i);
    }
    EXPECT_EQ(asked.size(), reports.size());
    EXPECT_TRUE(log.contains(L"ERROR FSEventHandlerDelegate::notifyDeleted() Failed to make COM call. HRESULT=80070005"));
    EXPECT_FALSE(log.contains(debugFailureLine(L"FSEventHandlerDelegate::notifyDeleted()")));

    // The callback is asked before each report and answers false at index 10. That gives 10
    // answers and adds exactly 10 calls to the journal, 160 in all.
    const auto stopped = events.notifyInOrder(reports, [](std::size_t index) { return index < 10; });
    EXPECT_EQ(stopped.size(), 10u);
    EXPECT_TRUE(core.waitForCalls(reports.size() + 10));
    EXPECT_EQ(core.journal().size(), reports.size() + 10) << "nothing is sent once told to stop";
}

// A core server that dies on a report in the middle: that report and everything after it reach
// the server the bus starts in its place, in order, once each.
TEST_F(AdminAndEventDelegatesTest, EventsSentInOneGoWhoseCoreServerDiedReachItsSuccessorInOrder)
{
    // The fake dies on the first notifyDeleted, at index 1 of 40. Every answer must still come
    // back as taken, because the successor receives the rest.
    const std::string coreName(COM_CLASS_ComHubworks.busName);
    bus.installService(coreName, CHX_FAKE_HUBWORKS, {"core"});
    chxtest::FakeServerRemote(coreName).dieOnCall("notifyDeleted");
    const auto paths = pathTexts(40);
    const auto reports = reportsOfEveryKind(paths);
    FSEventHandlerDelegate events;
    const auto answers = events.notifyInOrder(reports, [](std::size_t) { return true; });

    ASSERT_EQ(answers.size(), reports.size());
    for (const auto& answer : answers)
        EXPECT_TRUE(answer.taken);
    // A report counts as delivered once its answer came: a server that dies before its answer
    // to the report before left the socket gets that one resent to its successor too.
    const auto received = chxtest::FakeServerRemote(coreName).journal();
    ASSERT_GE(received.size(), reports.size() - 1) << "from the report it died on to the last";
    ASSERT_LE(received.size(), reports.size());
    // If index 0's answer was lost, the successor journal holds all 40 reports and first is 0.
    // Otherwise it holds 39 and first is 1.
    const std::size_t first = reports.size() - received.size();
    for (std::size_t i = 0; i < received.size(); ++i) {
        const auto [method, args] = expectedCall(reports[first + i]);
        EXPECT_EQ(received[i].method, method);
        EXPECT_EQ(received[i].args, args);
    }
    // When first is 0, the DEBUG line names notifyChanged, the report whose answer never came.
    // Otherwise it names notifyDeleted.
    const std::wstring lostAnswer = first == 0 ? L"notifyChanged" : L"notifyDeleted";
    EXPECT_TRUE(log.contains(L"DEBUG FSEventHandlerDelegate::" + lostAnswer
                             + L"() Failed to make COM call. HRESULT=800706be"));
}

TEST_F(AdminAndEventDelegatesTest, EventsSentInOneGoWithoutACoreServerFailOneByOne)
{
    // No fake server and no service file are present, so each of the three reports fails
    // separately with the connect text and the batch does not throw.
    FSEventHandlerDelegate events;
    const auto paths = pathTexts(3);
    const auto answers = events.notifyInOrder(reportsOfEveryKind(paths), [](std::size_t) { return true; });
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers) {
        EXPECT_FALSE(answer.taken);
        EXPECT_EQ(answer.failure, "Failed to COM create instance");
    }
}

TEST_F(AdminAndEventDelegatesTest, EventWithoutAReachableCoreServerThrowsFromConnecting)
{
    // With nothing able to serve the class, a single call throws from connecting, with
    // REGDB_E_CLASSNOTREG and the create-instance text.
    FSEventHandlerDelegate events;
    const auto thrown = thrownBy([&] { events.notifyChanged(L"/docs/a.txt"); });
    EXPECT_EQ(std::string(thrown.what()), "Failed to COM create instance");
    EXPECT_EQ(thrown.getHResult(), platform::REGDB_E_CLASSNOTREG);
}

} // namespace
