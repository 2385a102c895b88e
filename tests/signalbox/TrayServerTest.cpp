// Signalbox's server on the private bus, driven by clients as the other programs drive it: every
// method reaches the tray icon manager, questions are asked and answered, and the menu commands
// reach Lookglass and the core server without holding up the icon.
#include "BackgroundProgram.h"
#include "FakeServer.h"
#include "FakeStatusNotifierWatcher.h"
#include "TraySession.h"
#include "WaitServingQt.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ClassObject.h"
#include "platform/dbus/ComObject.h"
#include "platform/qt/QtBusDispatcher.h"
#include "proxies/IComTrayProxy.h"
#include "signalbox/CComTray.h"
#include "signalbox/TrayAskPopup.h"
#include "signalbox/TrayCallWorker.h"
#include "signalbox/TrayIconManager.h"
#include "signalbox/TrayInfoPopup.h"
#include "signalbox/TrayPopupGeometry.h"
#include "platform/dbus/NameOwner.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QTextEdit>

#include <sdbus-c++/sdbus-c++.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using TrayProxy = com::quarnel::Chronodex::IComTray_proxy;
using WireEvent = CComTray::WireEvent;
using AskAnswer = std::tuple<uint8_t, uint8_t>; // pCommitAfterTimeout, pResultAvailable

using chxtest::waitServing;

namespace {

// Answers as (commit after timeout, result available): TRACK and CANCEL are stored answers, OPEN
// means no answer yet, and UNKNOWN is what an id without a stored answer gets, including one
// already collected.
const AskAnswer TRACK{1, 1};
const AskAnswer CANCEL{0, 1};
const AskAnswer OPEN{0, 0};
const AskAnswer UNKNOWN{1, 0};

bool served(std::string_view busName)
{
    bool owned = false;
    // A failed lookup counts as not served, just like a name without owner.
    return platform::dbus::isNameOwned(std::string(busName), owned) == platform::S_OK && owned;
}

// A client of Signalbox as the core server or the setup actions are: its own connection, the
// object created through the class factory.
template <typename Call>
auto onTray(Call call)
{
    // A new connection and object are made on each call and dropped when it returns, so each
    // onTray is an independent client; failures become exceptions that fail the test.
    return chxtest::whileQtServes([call] {
        std::unique_ptr<platform::dbus::ComConnection> connection;
        if (platform::dbus::ComConnection::open(connection) != platform::S_OK)
            throw std::runtime_error("no bus");
        std::unique_ptr<platform::dbus::ComObject> object;
        const platform::dbus::ComClassTarget target{std::string(COM_CLASS_ComTray.busName), CLSID_ComTray, IID_IComTray};
        if (platform::dbus::createComInstance(*connection, target, object) != platform::S_OK)
            throw std::runtime_error("Signalbox's class factory did not answer");
        return call(object->proxy<TrayProxy>());
    });
}

WireEvent wireEvent(int16_t type, const std::string& file, const std::string& newFile = {})
{
    // Only the type and the two paths vary; the remaining fields are always 0, 0 and 1.
    return WireEvent(type, file, newFile, 0, uint8_t{0}, 1);
}

class TrayServer : public testing::Test {
protected:
    void SetUp() override
    {
        // The watcher comes first, so the manager's icon finds a panel when shown.
        watcher = std::make_unique<chxtest::FakeStatusNotifierWatcher>(chxtest::trayTestBusAddress());
        TrayIconManager::Options options;
        // Makes a 60-"second" countdown last 1.2 s.
        options.askTick = 20ms; // a "second" of the countdown
        manager = std::make_unique<TrayIconManager>(options);
        connection = sdbus::createSessionBusConnection();
        worker = std::make_unique<TrayCallWorker>();
        tray = std::make_unique<CComTray>(*connection, manager.get(), *worker,
                                          [this](int code) { endCodes.push_back(code); });
        dispatcher = std::make_unique<platform::QtBusDispatcher>(*connection, [] {});
        // Registered last, once everything the class factory hands out exists.
        classObject = std::make_unique<platform::dbus::ClassObject>(
            *connection, std::string(COM_CLASS_ComTray.busName),
            platform::dbus::ServedClass{CLSID_ComTray, IID_IComTray, std::string(COM_CLASS_ComTray.objectPath)},
            platform::dbus::ClassUse::MultipleUse);
    }

    void TearDown() override
    {
        // Released in an order where the tray goes before the connection it was built on and the
        // manager whose pointer it holds; the watcher goes last.
        classObject.reset();
        worker.reset();
        dispatcher.reset();
        tray.reset();
        connection.reset();
        manager.reset();
        watcher.reset();
    }

    AskAnswer resultOf(int askId)
    {
        return onTray([askId](TrayProxy& proxy) { return proxy.getAskUserResult(askId); });
    }

    int ask(std::vector<WireEvent> events, int seconds, bool commit)
    {
        // The commit flag travels as 1 or 0; the returned value is the question's id.
        return onTray([&](TrayProxy& proxy) { return proxy.askUser(events, seconds, commit ? 1 : 0); });
    }

    std::unique_ptr<chxtest::FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<TrayIconManager> manager;
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<TrayCallWorker> worker;
    std::unique_ptr<CComTray> tray;
    std::unique_ptr<platform::QtBusDispatcher> dispatcher;
    std::unique_ptr<platform::dbus::ClassObject> classObject;
    std::vector<int> endCodes;
};

TEST_F(TrayServer, IconNoticesAnimationAndQuitReachTheManager)
{
    onTray([](TrayProxy& proxy) { proxy.showIcon(); return 0; });
    EXPECT_TRUE(waitServing([&] { return !watcher->registeredItems().empty(); })) << "the icon never reached the panel";

    onTray([](TrayProxy& proxy) { proxy.startAnimation(); return 0; });
    // By the time onTray returns the call has reached the manager, so the state is checked without
    // waiting.
    EXPECT_TRUE(manager->trayIcon().isAnimating());
    onTray([](TrayProxy& proxy) { proxy.stopAnimation(); return 0; });
    EXPECT_FALSE(manager->trayIcon().isAnimating());

    onTray([](TrayProxy& proxy) {
        proxy.showInfo("<b>as rich text</b>");
        proxy.showInfoCreated("a<b>.txt");
        proxy.showInfoDeleted("gelöscht.txt");
        proxy.showInfoChanged("changed.txt");
        proxy.showInfoRenamed("renamed.txt");
        return 0;
    });
    const QString shown = manager->trayIcon().infoPopup().findChild<QTextEdit*>()->toHtml();
    // Rich text arrives as formatting, either kept as a tag or turned into a style.
    EXPECT_TRUE(shown.contains("font-weight") || shown.contains("<b>")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("a&lt;b&gt;.txt")) << "a name is text, never markup";
    for (const char* part : {"info-create.png", "info-delete.png", "info-change.png", "info-rename.png",
                             "gelöscht.txt", "changed.txt", "renamed.txt"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part;

    onTray([](TrayProxy& proxy) { proxy.removeIcon(); return 0; });
    EXPECT_FALSE(manager->trayIcon().isInstalled());

    // Shows the icon again so that quit has an icon to remove.
    onTray([](TrayProxy& proxy) { proxy.showIcon(); proxy.quit(); return 0; });
    EXPECT_FALSE(manager->trayIcon().isInstalled()) << "quit removes the icon first";
    // Quit ends through the callback exactly once, with code 1.
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST_F(TrayServer, QuestionShowsTheNamesAndItsAnswerIsCollectedOnce)
{
    // The renamed file shows only its new name with the rename picture; the type-4 event is not
    // shown at all.
    const int first = ask({wireEvent(3, "/a/old.txt", "/a/new.txt"), wireEvent(0, "/a/Grüße.txt"),
                           wireEvent(4, "/a/undefined.txt")},
                          60, true);
    const int second = ask({wireEvent(2, "/a/b.txt")}, 60, true);
    EXPECT_GT(first, 0);
    // Ids are handed out one after another.
    EXPECT_EQ(second, first + 1);

    TrayAskPopup* popup = manager->askPopup(first);
    ASSERT_NE(popup, nullptr);
    const QString text = popup->textView()->toHtml();
    EXPECT_TRUE(text.contains("new.txt"));
    EXPECT_FALSE(text.contains("old.txt"));
    EXPECT_TRUE(text.contains("info-rename.png"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Grüße.txt")));
    EXPECT_FALSE(text.contains("undefined.txt"));
    EXPECT_EQ(manager->askPopup(second)->geometry().top(),
              popup->geometry().top() - signalbox::TrayPopupGeometry::AskHeight)
        << "the second question stands a row above the first";

    // No answer yet, so the result is not available.
    EXPECT_EQ(resultOf(first), OPEN);
    popup->trackButton()->click();
    EXPECT_EQ(resultOf(first), TRACK);
    // Collecting an answer removes it: the second read gives UNKNOWN.
    EXPECT_EQ(resultOf(first), UNKNOWN) << "an answer is handed out once";

    manager->askPopup(second)->cancelButton()->click();
    EXPECT_EQ(resultOf(second), CANCEL);
    EXPECT_EQ(resultOf(second), UNKNOWN);
    // An id never handed out gets the same UNKNOWN.
    EXPECT_EQ(resultOf(99999), UNKNOWN);
}

TEST_F(TrayServer, CountdownEndsWithTheAnswerTheCallerChose)
{
    struct Case {
        int seconds;
        bool commit;
        AskAnswer expected;
    };
    // At a 20 ms tick, 2 "seconds" end within about 40 ms; a countdown without commit ends in
    // CANCEL, also when it is 0.
    for (const Case& c : {Case{2, true, TRACK}, Case{2, false, CANCEL}, Case{0, false, CANCEL}}) {
        const int id = ask({wireEvent(0, "/a/x.txt")}, c.seconds, c.commit);
        AskAnswer answer = OPEN;
        // The answer is kept in `answer`, since a second resultOf would give UNKNOWN.
        EXPECT_TRUE(waitServing([&] { return (answer = resultOf(id)) != OPEN; }));
        EXPECT_EQ(answer, c.expected) << c.seconds << " s, commit " << c.commit;
    }
}

TEST_F(TrayServer, AnsweredQuestionsFreeTheirRowAndQuestionsBeyondTheScreenTakeTheirDefault)
{
    const int first = ask({wireEvent(0, "/a/1.txt")}, 600, true);
    const QRect firstRow = manager->askPopup(first)->geometry();
    const int second = ask({wireEvent(0, "/a/2.txt")}, 600, true);
    // Cancelling the first question frees its row.
    manager->askPopup(first)->cancelButton()->click();
    const int third = ask({wireEvent(0, "/a/3.txt")}, 600, true);
    EXPECT_EQ(manager->askPopup(third)->geometry(), firstRow) << "the freed row is taken again";
    EXPECT_NE(manager->askPopup(second)->geometry(), firstRow);

    // Fill the screen: a question that finds no row is answered with its default at once.
    std::vector<int> ids;
    int beyond = 0;
    // Up to 40 questions, until one gets no popup; questions that got one must still stand on the
    // screen.
    for (int i = 0; i < 40 && beyond == 0; ++i) {
        const int id = ask({wireEvent(0, "/a/n.txt")}, 600, false);
        if (manager->askPopup(id) == nullptr)
            beyond = id;
        else
            EXPECT_GE(manager->askPopup(id)->geometry().top(), 0);
    }
    ASSERT_NE(beyond, 0) << "the screen never filled";
    // A question with commit false that found no row is cancelled at once.
    EXPECT_EQ(resultOf(beyond), CANCEL);
}

// Lookglass as a fake on the bus: the menu's page commands arrive there.
TEST_F(TrayServer, PageCommandsReachLookglass)
{
    // Stands in for Lookglass at its bus address and records the calls it gets.
    chxtest::FakeServer lookglass(chxtest::mainWindowAddress());
    manager->browseAction().trigger();
    manager->manageAction().trigger();
    manager->configureAction().trigger();
    // The commands arrive asynchronously, so the journal is read only after all three calls came.
    ASSERT_TRUE(lookglass.waitForCalls(3));
    const auto calls = lookglass.journal();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "showHistoryBrowser");
    EXPECT_EQ(calls[0].args.at(0).asString(), "") << "the history browser opens without a path";
    EXPECT_EQ(calls[1].method, "showFoldersManagement");
    EXPECT_EQ(calls[2].method, "showConfiguration");

    const auto& entries = manager->menu().actions();
    // Six entries with the separator fourth and the manage entry bold, as the panel test expects.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_TRUE(entries[3]->isSeparator());
    EXPECT_TRUE(manager->manageAction().font().bold());
}

TEST_F(TrayServer, MenuEntriesFollowTheCoreServersCounts)
{
    {
        chxtest::FakeServer core(chxtest::coreServerAddress());
        // The core server reports the counts 2 and 0.
        core.answer("getNumberTrackingJobs", {2, 0});
        manager->updateMenuState();
        EXPECT_FALSE(manager->pauseAction().isEnabled()) << "nothing is enabled before the answer";
        EXPECT_TRUE(waitServing([&] { return manager->pauseAction().isEnabled(); }));
        // With a count of 0 in the second place, resume stays disabled.
        EXPECT_FALSE(manager->resumeAction().isEnabled());
        // Killed before the fake goes out of scope, so the calls below find no core server.
        core.kill();
    }
    // The core server is gone: both entries are disabled.
    manager->resumeAction().setEnabled(true);
    manager->updateMenuState();
    // Waits for the failing call to finish, then gives the event loop one more pass before reading
    // the actions.
    EXPECT_TRUE(waitServing([&] { return !manager->callsPending(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->pauseAction().isEnabled());
    EXPECT_FALSE(manager->resumeAction().isEnabled());
}

TEST_F(TrayServer, SlowCoreServerNeverHoldsUpTheIcon)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    // Pausing takes 3 s on the core server.
    core.delay("pauseAllTrackingJobs", 3s);
    manager->pauseAction().trigger();
    // Waits until the command reached the core server, so the call below overlaps with it.
    ASSERT_TRUE(core.waitForCalls(1));
    // While the core server still works on the command, Signalbox answers its callers.
    onTray([](TrayProxy& proxy) { proxy.showInfoChanged("meanwhile.txt"); return 0; });
    // Still pending, yet the notice above was already served.
    EXPECT_TRUE(manager->callsPending());
    EXPECT_TRUE(manager->trayIcon().infoPopup().findChild<QTextEdit*>()->toHtml().contains("meanwhile.txt"));
    // The slow command does finish in the end.
    EXPECT_TRUE(waitServing([&] { return !manager->callsPending(); }));
}

TEST_F(TrayServer, StartingTheSystemAnswersTheCoreServersResultOrCodeOne)
{
    {
        chxtest::FakeServer core(chxtest::coreServerAddress());
        // Answers after 3 s with an empty string and code 0.
        core.answer("startSystem", {chxtest::FakeValue::list({"", 0})});
        core.delay("startSystem", 3s);
        const auto started = onTray([](TrayProxy& proxy) { return proxy.delegateStartSystem(); });
        // The delayed result is passed on unchanged.
        EXPECT_EQ(started.get<1>(), 0);
        EXPECT_EQ(core.callsOf("startSystem").size(), 1u);
        core.kill();
    }
    // With no core server, the result is code 1 and an empty string.
    const auto failed = onTray([](TrayProxy& proxy) { return proxy.delegateStartSystem(); });
    EXPECT_EQ(failed.get<1>(), 1);
    EXPECT_EQ(failed.get<0>(), "");
}

} // namespace

namespace {

// The stand-in core server itself, with one tracked folder: pausing and resuming all tracking
// from the menu changes what it counts.
TEST_F(TrayServer, PauseAndResumeAllReachTheCoreServer)
{
    const fs::path root = fs::temp_directory_path() / "signalbox-core-server";
    // Removes what an earlier run left, so the repository and job are new.
    fs::remove_all(root);
    fs::create_directories(root / "docs");
    // Starts the real core program with its own configuration file in the temporary folder.
    chxtest::BackgroundProgram core({CHX_HUBWORKS_PROGRAM, "-Embedding", "-configfile", (root / "zb.xml").string()});
    ASSERT_TRUE(chxtest::waitFor([] { return served(COM_CLASS_ComHubworks.busName); }, 30s));
    // The core server needs a repository before a folder can be tracked.
    ASSERT_TRUE(SystemAdminDelegate().createNewRepository(FileLocation((root / "repository").wstring())));
    TrackingJobManagerDelegate jobs;
    int jobId = 0;
    ASSERT_EQ(jobs.createTrackingJobWithDefaults(FileLocation((root / "docs").wstring()), jobId).code, 0);

    // Polls the core server's counts until they are (active, paused); -1 keeps a failed call from
    // matching.
    const auto countsAre = [&](int active, int paused) {
        return waitServing([&] {
            int first = -1;
            int second = -1;
            jobs.getNumberTrackingJobs(first, second);
            return first == active && second == paused;
        });
    };
    manager->updateMenuState();
    // One active folder, so pause is enabled and resume disabled.
    EXPECT_TRUE(waitServing([&] { return manager->pauseAction().isEnabled(); }));
    EXPECT_FALSE(manager->resumeAction().isEnabled());

    manager->pauseAction().trigger();
    // Pausing all moves the one folder from active to paused.
    EXPECT_TRUE(countsAre(0, 1));
    manager->updateMenuState();
    EXPECT_TRUE(waitServing([&] { return manager->resumeAction().isEnabled(); }));
    EXPECT_FALSE(manager->pauseAction().isEnabled());

    manager->resumeAction().trigger();
    EXPECT_TRUE(countsAre(1, 0));
    // Stops the core program that the test started.
    SystemAdminDelegate().quitHubworks();
}

} // namespace
