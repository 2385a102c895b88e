/*
 * Checks that the tray, main-window and event-adapter delegates send each operation to a fake bus
 * server with the expected arguments, and how each delegate reacts when a call fails or its server
 * cannot be started. Three tables of call cases drive the tests: each case pairs an operation with
 * the values expected on the wire, the source name used in log lines and the exception text
 * expected on failure. The same tables feed both the argument test and the failure tests, so a new
 * operation needs only a new row. Tray failures are logged and swallowed, while window and adapter
 * failures are thrown. The last test installs services that could start a server on demand and
 * checks that stop and quit calls leave them unstarted.
 */
#include "DelegateFixture.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/NameOwner.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/TrayIconDelegate.h"
#include "zbcommon/WatchpostDelegate.h"

#include <gtest/gtest.h>

namespace {

using chxtest::FakeValue;

// Asks the bus whether any process owns the name; a failed query is recorded as a test failure but
// does not stop the test, and the answer is then whatever the query left in owned, which starts as
// false.
bool nameOwned(std::string_view busName)
{
    bool owned = false;
    EXPECT_EQ(platform::dbus::isNameOwned(std::string(busName), owned), platform::S_OK);
    return owned;
}

class OwnServerDelegatesTest : public chxtest::DelegateTest {};

// Fields run as method name, call, expected arguments, source for log lines and failure text;
// every tray failure text is empty because tray failures are not thrown. The expected arguments
// are narrow strings, so the non-ASCII file name checks that wide text survives the conversion.
std::vector<chxtest::DelegateCallCase<TrayIconDelegate>> everyTrayOperation()
{
    return {
        {"showIcon", [](auto& d) { d.showIcon(); }, {}, L"TrayIconDelegate::showIcon()", ""},
        {"removeIcon", [](auto& d) { d.removeIcon(); }, {}, L"TrayIconDelegate::removeIcon()", ""},
        {"startAnimation", [](auto& d) { d.startAnimation(); }, {}, L"TrayIconDelegate::startAnimation()", ""},
        {"stopAnimation", [](auto& d) { d.stopAnimation(); }, {}, L"TrayIconDelegate::stopAnimation()", ""},
        {"showInfo", [](auto& d) { d.showInfo(L""); }, {""}, L"TrayIconDelegate::showInfo()", ""},
        {"showInfoCreated", [](auto& d) { d.showInfoCreated(L"a.txt created"); }, {"a.txt created"},
         L"TrayIconDelegate::showInfoCreated()", ""},
        {"showInfoDeleted", [](auto& d) { d.showInfoDeleted(L"b.txt"); }, {"b.txt"}, L"TrayIconDelegate::showInfoDeleted()", ""},
        {"showInfoChanged", [](auto& d) { d.showInfoChanged(L"Grüße.txt"); }, {"Grüße.txt"},
         L"TrayIconDelegate::showInfoChanged()", ""},
        {"showInfoRenamed", [](auto& d) { d.showInfoRenamed(L"c.txt"); }, {"c.txt"}, L"TrayIconDelegate::showInfoRenamed()", ""},
        {"quit", [](auto& d) { d.quit(); }, {}, L"TrayIconDelegate::quit()", ""},
    };
}

// A default FileLocation is expected to arrive as an empty string, while a URL location arrives as
// its text unchanged.
std::vector<chxtest::DelegateCallCase<GUIDelegate>> everyWindowOperation()
{
    return {
        {"showHistoryBrowser", [](auto& d) { d.showHistoryBrowser(FileLocation()); }, {""},
         L"GUIDelegate::showHistoryBrowser()", "Failed COM call showHistoryBrowser()", true},
        {"showFoldersManagement", [](auto& d) { d.showFoldersManagement(); }, {}, L"GUIDelegate::showFoldersManagement()",
         "Failed COM call showFoldersManagement()", true},
        {"showConfiguration", [](auto& d) { d.showConfiguration(); }, {}, L"GUIDelegate::showConfiguration()",
         "Failed COM call showConfiguration()", true},
        {"showTagDialog", [](auto& d) { d.showTagDialog(FileLocation(L"file:///docs/a.txt")); }, {"file:///docs/a.txt"},
         L"GUIDelegate::showTagDialog()", "Failed COM call showTagDialog()", true},
    };
}

// The adapter's failure texts are worded differently from the window's ("Failed to make COM call
// EventAdapter::..."), which is why each table carries its own text.
std::vector<chxtest::DelegateCallCase<WatchpostDelegate>> everyAdapterOperation()
{
    return {
        {"stopAdapter", [](auto& d) { d.stopAdapter(); }, {}, L"WatchpostDelegate::stopAdapter()",
         "Failed to make COM call EventAdapter::stopAdapter"},
        {"quit", [](auto& d) { d.quit(); }, {}, L"WatchpostDelegate::quit()", "Failed to make COM call EventAdapter::quit"},
    };
}

// All three fake servers must exist before any call, and they stay registered for the whole test.
TEST_F(OwnServerDelegatesTest, EachOperationSendsItsArgumentsAsTheInterfaceDefinesThem)
{
    chxtest::FakeServer tray(chxtest::trayAddress());
    chxtest::FakeServer window(chxtest::mainWindowAddress());
    chxtest::FakeServer adapter(chxtest::eventAdapterAddress());
    expectArgumentsArrive(tray, everyTrayOperation());
    expectArgumentsArrive(window, everyWindowOperation());
    expectArgumentsArrive(adapter, everyAdapterOperation());
}

TEST_F(OwnServerDelegatesTest, FailedWindowAndAdapterCallsThrowTheirTextsAndLogTheirLines)
{
    chxtest::FakeServer window(chxtest::mainWindowAddress());
    chxtest::FakeServer adapter(chxtest::eventAdapterAddress());
    expectFailuresThrownAndLogged(window, everyWindowOperation());
    expectFailuresThrownAndLogged(adapter, everyAdapterOperation());
}

// Each round makes only the current method fail; the call must return normally and still leave an
// ERROR line naming its source.
TEST_F(OwnServerDelegatesTest, FailedTrayCallsAreLoggedAndSwallowed)
{
    chxtest::FakeServer tray(chxtest::trayAddress());
    TrayIconDelegate delegate;
    for (const auto& testCase : everyTrayOperation()) {
        SCOPED_TRACE(testCase.source);
        tray.fail(testCase.method, FAILURE);
        EXPECT_NO_THROW(testCase.call(delegate));
        EXPECT_TRUE(log.contains(errorFailureLine(testCase.source)));
    }
}

// No fake tray server is registered here, so creating the server fails with the
// class-not-registered code 80040154, yet every tray call must still return normally.
TEST_F(OwnServerDelegatesTest, TrayThatCannotBeStartedNeverDisturbsTheCaller)
{
    TrayIconDelegate delegate;
    for (const auto& testCase : everyTrayOperation())
        EXPECT_NO_THROW(testCase.call(delegate)) << platform::toUtf8(testCase.source);
    EXPECT_TRUE(log.contains(L"ERROR AbstractComDelegate::getComInterface() Failed to COM create instance for . "
                             L"HRESULT: 80040154"));
}

// Unlike the other tray operations, delegateStartSystem returns the server's answer and throws on
// failure. The answer is a list of message then code, giving code 2 here. A failure is logged at
// DEBUG level, not ERROR.
TEST_F(OwnServerDelegatesTest, StartingTheSystemThroughTheTrayReturnsTheServersErrorData)
{
    chxtest::FakeServer tray(chxtest::trayAddress());
    tray.answer("delegateStartSystem", {FakeValue::list({"The repository is missing", 2})});
    TrayIconDelegate delegate;
    const ErrorData refused = delegate.delegateStartSystem();
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.message, L"The repository is missing");

    tray.fail("delegateStartSystem", FAILURE);
    const auto thrown = thrownBy([&] { delegate.delegateStartSystem(); });
    EXPECT_EQ(std::string(thrown.what()), "Failed make COM call TrayIcon::delegateStartSystem");
    EXPECT_EQ(thrown.getHResult(), FAILURE);
    EXPECT_TRUE(log.contains(debugFailureLine(L"TrayIconDelegate::delegateStartSystem()")));
}

// Without a tray server the exception carries the class-not-registered HRESULT rather than
// FAILURE.
TEST_F(OwnServerDelegatesTest, StartingTheSystemWithoutATrayThrows)
{
    TrayIconDelegate delegate;
    EXPECT_EQ(thrownBy([&] { delegate.delegateStartSystem(); }).getHResult(), platform::REGDB_E_CLASSNOTREG);
}

// Stopping or quitting a server that is not running must not start it first (a started
// Watchpost would begin watching every job before it quits).
TEST_F(OwnServerDelegatesTest, StopAndQuitCallsDoNotStartAStoppedServer)
{
    // Each case names the bus name to install, the role given to the installed service, the call
    // to make and the source expected in the log line.
    struct Case {
        std::string_view busName;
        const char* role;
        std::function<void()> call;
        std::wstring source;
    };
    WatchpostDelegate watchpost;
    TrayIconDelegate tray;
    const std::vector<Case> cases{
        {COM_CLASS_ComEventAdapter.busName, "event-adapter", [&] { watchpost.stopAdapter(); },
         L"WatchpostDelegate::stopAdapter()"},
        {COM_CLASS_ComEventAdapter.busName, "event-adapter", [&] { watchpost.quit(); }, L"WatchpostDelegate::quit()"},
        {COM_CLASS_ComTray.busName, "tray", [&] { tray.quit(); }, L"TrayIconDelegate::quit()"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(platform::toUtf8(testCase.source));
        // The installed service would start the server on demand. The name must stay unowned after
        // the call, proving the delegate checked for a running server instead of starting one.
        bus.installService(std::string(testCase.busName), CHX_FAKE_HUBWORKS, {testCase.role});
        EXPECT_NO_THROW(testCase.call());
        EXPECT_FALSE(nameOwned(testCase.busName));
        EXPECT_TRUE(log.contains(L"DEBUG " + testCase.source + L" The server is not running; there is nothing to stop."));
    }
}

} // namespace
