// The notices that recording stopped or resumed, read back from a real notification server of
// the Linux desktops on the test's display and bus: the platform's client of the service (also
// across restarts of itself and of the server, and a server that answers late), and the road
// from the notices' sender through a real Signalbox that is restarted again and again.
#include "NotificationServer.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/TextEncoding.h"
#include "platform/dbus/DesktopNotifications.h"
#include "platform/dbus/NameOwner.h"
#include "zbcommon/RecordingNotices.h"
#include "zbcommon/TrayIconDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using chxtest::NotificationServer;
using platform::dbus::DesktopNotice;

namespace {

constexpr auto LIMIT = 30s;

fs::path emptyFolder(const std::string& name)
{
    return chxtest::emptyTestFolder(name);
}

// What the service answered for each notice, in order.
class Outcomes {
public:
    platform::dbus::DesktopNotifications::Outcome next()
    {
        return [this](bool shown) {
            std::lock_guard lock(mutex_);
            shown_.push_back(shown);
        };
    }
    std::vector<bool> atLeast(std::size_t count)
    {
        EXPECT_TRUE(chxtest::waitFor(
            [&] {
                std::lock_guard lock(mutex_);
                return shown_.size() >= count;
            },
            LIMIT));
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::vector<bool> shown_;
};

// The service's client as Signalbox has it, keeping the ids of its notices in `idFolder`.
std::unique_ptr<platform::dbus::DesktopNotifications> sessionNotifications(const fs::path& idFolder,
                                                                           std::chrono::milliseconds callTimeout = 5s)
{
    platform::dbus::SessionNotificationOptions options;
    options.appName = "Chronodex";
    options.callTimeout = callTimeout;
    options.idFile = [idFolder](const std::string& busId) { return idFolder / ("ids-" + busId); };
    return platform::dbus::makeSessionNotifications(std::move(options));
}

DesktopNotice stopOf(const std::string& folder)
{
    return {"Changes in " + folder + " are not being recorded.", "Unwatched.", true, folder};
}

DesktopNotice endOf(const std::string& folder)
{
    return {"Changes in " + folder + " are recorded again.", "What changed meanwhile is in the history.", false, folder};
}


const NotificationServer::Received* find(const std::vector<NotificationServer::Received>& received,
                                         const std::string& summary)
{
    const auto found = std::find_if(received.begin(), received.end(), [&](const auto& r) { return r.summary == summary; });
    return found == received.end() ? nullptr : &*found;
}

class DesktopNotices : public testing::Test {
protected:
    void SetUp() override
    {
        if (!NotificationServer::installed())
            GTEST_SKIP() << "no notification server installed (scripts/setup installs dunst)";
    }
};

TEST_F(DesktopNotices, AStopStaysAsACriticalNoticeUntilItsEndReplacesIt)
{
    NotificationServer server(emptyFolder("desktop-notices-server"));
    Outcomes outcomes;
    auto notifications = sessionNotifications(emptyFolder("desktop-notices-ids"));
    const std::string longBody = "Recording its changes keeps failing: No space left on device <disk & all>.\n"
                                 "Free space on the disk that holds the repository; what changed meanwhile is "
                                 "recorded then.";
    notifications->show({"Changes in /home/ann/a are not being recorded.", longBody, true, "/home/ann/a"}, outcomes.next());
    notifications->show({"Changes in /home/ann/b are not being recorded.", "Unwatched.", true, "/home/ann/b"},
                        outcomes.next());
    ASSERT_EQ(outcomes.atLeast(2), (std::vector<bool> {true, true}));
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 2; }, LIMIT));
    notifications->show({"Changes in /home/ann/a are recorded again.", "What changed meanwhile is in the history.", false,
                         "/home/ann/a"},
                        outcomes.next());
    ASSERT_EQ(outcomes.atLeast(3).back(), true);
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 2; }, LIMIT));

    const auto received = server.closeAllAndRead();
    ASSERT_EQ(received.size(), 2u) << "the end of a stop takes the stop's place";
    const auto* stop = find(received, "Changes in /home/ann/b are not being recorded.");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->body, "Unwatched.");
    EXPECT_EQ(stop->shown.rfind("CRITICAL ", 0), 0u) << stop->shown;
    EXPECT_EQ(stop->timeout, 0) << "a stop stays until the user closes it";
    const auto* again = find(received, "Changes in /home/ann/a are recorded again.");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->shown.rfind("NORMAL ", 0), 0u) << again->shown;
    EXPECT_NE(again->timeout, 0);
}

TEST_F(DesktopNotices, TheWholeNoticeArrivesAndWithoutAServiceNoneIsShown)
{
    Outcomes outcomes;
    auto notifications = sessionNotifications(emptyFolder("desktop-notices-late-ids"));
    notifications->show({"Changes in /x are not being recorded.", "Nobody listens.", true, "/x"}, outcomes.next());
    ASSERT_EQ(outcomes.atLeast(1), std::vector<bool> {false});

    NotificationServer server(emptyFolder("desktop-notices-late-server"));
    const std::string body = "Recording its changes keeps failing: No space left on device <disk & all>.\n"
                             "Free space on the disk that holds the repository; what changed meanwhile is recorded "
                             "then. " + std::string(300, 'x');
    notifications->show({"Changes in /x are not being recorded.", body, true, "/x"}, outcomes.next());
    ASSERT_EQ(outcomes.atLeast(2).back(), true) << "a service that started later is found";
    const auto received = server.closeAllAndRead();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, body);
}

// Signalbox was restarted while a stop was on screen: the new one replaces it at the stop's end.
TEST_F(DesktopNotices, AStopShownByAnEarlierProcessIsReplacedByItsEnd)
{
    NotificationServer server(emptyFolder("desktop-notices-earlier-process"));
    const fs::path ids = emptyFolder("desktop-notices-earlier-process-ids");
    {
        Outcomes outcomes;
        auto earlier = sessionNotifications(ids);
        earlier->show(stopOf("/home/ann/a"), outcomes.next());
        ASSERT_EQ(outcomes.atLeast(1), std::vector<bool> {true});
    }
    Outcomes outcomes;
    auto later = sessionNotifications(ids);
    later->show(endOf("/home/ann/a"), outcomes.next());
    ASSERT_EQ(outcomes.atLeast(1), std::vector<bool> {true});
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 1; }, LIMIT));
    EXPECT_EQ(chxtest::summariesOf(server.closeAllAndRead()), std::vector<std::string> {endOf("/home/ann/a").summary})
        << "the stop was replaced, never closed";
}

// A new server numbers its notices anew: an id of the old one names another folder's notice there,
// for the process that saw the server restart and for one started later from the kept ids.
TEST_F(DesktopNotices, AfterTheServerRestartsTheEndOfAStopLeavesAnotherFoldersStopAlone)
{
    for (const bool processRestarted : {false, true}) {
        SCOPED_TRACE(processRestarted ? "Signalbox restarted too" : "Signalbox ran on");
        const fs::path ids = emptyFolder("desktop-notices-server-restart-ids");
        Outcomes outcomes;
        auto notifications = sessionNotifications(ids);
        {
            NotificationServer first(emptyFolder("desktop-notices-first-server"));
            notifications->show(stopOf("/home/ann/a"), outcomes.next());
            ASSERT_EQ(outcomes.atLeast(1), std::vector<bool> {true});
            if (processRestarted)
                notifications.reset();
        }
        NotificationServer second(emptyFolder("desktop-notices-second-server"));
        Outcomes others;
        auto otherSender = sessionNotifications(emptyFolder("desktop-notices-other-sender-ids"));
        otherSender->show(stopOf("/home/ann/b"), others.next());
        ASSERT_EQ(others.atLeast(1), std::vector<bool> {true});
        if (processRestarted)
            notifications = sessionNotifications(ids);
        notifications->show(endOf("/home/ann/a"), outcomes.next());
        ASSERT_EQ(outcomes.atLeast(2).back(), true);
        ASSERT_TRUE(chxtest::waitFor([&] { return second.displayed() == 2; }, LIMIT));
        EXPECT_EQ(chxtest::summariesOf(second.closeAllAndRead()),
                  (std::vector<std::string> {endOf("/home/ann/a").summary, stopOf("/home/ann/b").summary}));
    }
}

// `kill -STOP` on the server: the notice is told missing in time (Signalbox's pop-up takes it),
// and once the server goes on, its late answer is heard: the notice stands on the desktop, told
// so, and the stop's end replaces it there.
TEST_F(DesktopNotices, AServerThatAnswersLateLeavesOneNoticeThatItsEndReplaces)
{
    struct Case {
        const char* name;
        bool endWhileStopped;
        std::vector<bool> told; // for the other folder, the stop and its end
    };
    const std::vector<Case> cases{
        {"end after the server went on", false, {true, false, true, true}},
        {"end while the server is stopped", true, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationServer server(emptyFolder("desktop-notices-late-answer"));
        Outcomes outcomes;
        auto notifications = sessionNotifications(emptyFolder("desktop-notices-late-answer-ids"), 1s);
        notifications->show(stopOf("/home/ann/other"), outcomes.next());
        ASSERT_EQ(outcomes.atLeast(1), std::vector<bool> {true});
        server.pause();
        notifications->show(stopOf("/home/ann/a"), outcomes.next());
        ASSERT_EQ(outcomes.atLeast(2).back(), false);
        if (c.endWhileStopped) {
            notifications->show(endOf("/home/ann/a"), outcomes.next());
            ASSERT_EQ(outcomes.atLeast(3).back(), false);
            server.resume();
        } else {
            server.resume();
            ASSERT_EQ(outcomes.atLeast(3).back(), true) << "the late answer is heard";
            notifications->show(endOf("/home/ann/a"), outcomes.next());
        }
        ASSERT_EQ(outcomes.atLeast(4), c.told);
        ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 2; }, LIMIT));
        EXPECT_EQ(chxtest::summariesOf(server.closeAllAndRead()),
                  (std::vector<std::string> {endOf("/home/ann/a").summary, stopOf("/home/ann/other").summary}));
    }
}

TEST_F(DesktopNotices, AWithdrawnNoticeLeavesTheScreen)
{
    NotificationServer server(emptyFolder("desktop-notices-withdrawn"));
    Outcomes outcomes;
    auto notifications = sessionNotifications(emptyFolder("desktop-notices-withdrawn-ids"));
    notifications->show(stopOf("/home/ann/a"), outcomes.next());
    notifications->show(stopOf("/home/ann/b"), outcomes.next());
    ASSERT_EQ(outcomes.atLeast(2), (std::vector<bool> {true, true}));
    std::promise<void> withdrawn;
    notifications->withdraw("/home/ann/a", [&] { withdrawn.set_value(); });
    ASSERT_EQ(withdrawn.get_future().wait_for(LIMIT), std::future_status::ready);
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 1; }, LIMIT));
    EXPECT_EQ(chxtest::summariesOf(server.closeAllAndRead()),
              (std::vector<std::string> {stopOf("/home/ann/a").summary, stopOf("/home/ann/b").summary}))
        << "the withdrawn one was closed by its sender";
}

// The processes of this user closed every notice they left on the desktop: the uninstall does so
// once Signalbox has ended.
TEST_F(DesktopNotices, KeptNoticesAreClosedWhenAsked)
{
    NotificationServer server(emptyFolder("desktop-notices-kept"));
    const fs::path ids = emptyFolder("desktop-notices-kept-ids");
    platform::dbus::SessionNotificationOptions options;
    options.idFile = [ids](const std::string& busId) { return ids / ("ids-" + busId); };
    {
        Outcomes outcomes;
        auto notifications = sessionNotifications(ids);
        notifications->show(stopOf("/home/ann/a"), outcomes.next());
        notifications->show(stopOf("/home/ann/b"), outcomes.next());
        ASSERT_EQ(outcomes.atLeast(2), (std::vector<bool> {true, true}));
    }
    EXPECT_EQ(platform::dbus::closeKeptNotices(options), 2u);
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 0; }, LIMIT));
    EXPECT_EQ(platform::dbus::closeKeptNotices(options), 0u) << "the ids are forgotten";
}

bool signalboxServes()
{
    bool owned = false;
    return platform::dbus::isNameOwned(std::string(COM_CLASS_ComTray.busName), owned) == platform::S_OK && owned;
}

// The user restarts the tray (or it crashed) while a stop is on screen: the next Signalbox
// replaces the stop at its end, and the end goes by itself; nothing stays saying "not recorded".
TEST_F(DesktopNotices, TheEndOfAStopToldToAnEarlierSignalboxReplacesIt)
{
    NotificationServer server(emptyFolder("desktop-notices-signalbox-restart"));
    RecordingNotices notices;
    const std::wstring folder = L"/home/ann/restarted";
    const std::string again = "Changes in /home/ann/restarted are recorded again.";
    for (int start = 0; start < 2; ++start) {
        auto signalbox = std::async(std::launch::async, [] { return chxtest::runProgram({CHX_SIGNALBOX_PROGRAM, "-Embedding"}); });
        ASSERT_TRUE(chxtest::waitFor([] { return signalboxServes(); }, LIMIT));
        if (start == 0) {
            notices.stopped(RecordingStop::FolderUnwatched, folder, L"Unwatched.", L"");
            ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 1; }, LIMIT));
        } else {
            notices.recordingAgain(RecordingStop::FolderUnwatched, folder);
            ASSERT_TRUE(chxtest::waitFor([&] { return find(server.history(), again) != nullptr; }, 2 * LIMIT));
            EXPECT_EQ(server.displayed(), 0u) << "the stop is still on screen";
        }
        TrayIconDelegate().quit();
        ASSERT_EQ(signalbox.wait_for(LIMIT), std::future_status::ready);
        ASSERT_TRUE(chxtest::waitFor([] { return !signalboxServes(); }, LIMIT));
    }
}

// The user switches the tray off and on again ten times (or it crashes and is started anew):
// every Signalbox that owns the name hears what is due then, the end of a stop an earlier one
// was told of and a failure raised while nothing else waits, and hands it to the desktop's
// notification service whole.
TEST_F(DesktopNotices, ASignalboxRestartedTenTimesShowsEveryRecordingNotice)
{
    NotificationServer server(emptyFolder("desktop-notices-restarts"));
    RecordingNotices::Options options;
    options.graceForRetried = 200ms;
    RecordingNotices notices(options); // as the core server and Watchpost have them
    const auto folder = [](int index) { return L"/home/ann/folder " + std::to_wstring(index); };
    const auto summary = [&](int index, const char* what) {
        return "Changes in " + platform::toUtf8(folder(index)) + " are " + what;
    };
    const auto shown = [&](const std::string& text) {
        std::vector<NotificationServer::Received> received;
        const bool arrived = chxtest::waitFor(
            [&] {
                if (server.displayed() == 0)
                    return false;
                received = server.closeAllAndRead();
                return find(received, text) != nullptr;
            },
            LIMIT);
        return arrived ? *find(received, text) : NotificationServer::Received{};
    };
    for (int start = 0; start < 10; ++start) {
        auto signalbox = std::async(std::launch::async, [] { return chxtest::runProgram({CHX_SIGNALBOX_PROGRAM, "-Embedding"}); });
        ASSERT_TRUE(chxtest::waitFor([] { return signalboxServes(); }, LIMIT)) << "Signalbox number " << start + 1;
        if (start > 0) {
            notices.recordingAgain(RecordingStop::CatchUpFailing, folder(start - 1));
            EXPECT_EQ(shown(summary(start - 1, "recorded again.")).body, "What changed meanwhile is in the history.")
                << "Signalbox number " << start + 1;
        }
        notices.stopped(RecordingStop::CatchUpFailing, folder(start), L"Recording its changes fails: the disk is full.",
                        L"Free space.");
        EXPECT_EQ(shown(summary(start, "not being recorded.")).body,
                  "Recording its changes fails: the disk is full.\nFree space.")
            << "Signalbox number " << start + 1;

        TrayIconDelegate().quit();
        ASSERT_EQ(signalbox.wait_for(LIMIT), std::future_status::ready);
        ASSERT_TRUE(chxtest::waitFor([] { return !signalboxServes(); }, LIMIT));
    }
}

// Signalbox with its icon, run as the bus runs it, until the test ends; quit then.
class RunningSignalbox {
public:
    RunningSignalbox()
        : program_(std::async(std::launch::async, [] { return chxtest::runProgram({CHX_SIGNALBOX_PROGRAM, "-Embedding"}); }))
    {
        EXPECT_TRUE(chxtest::waitFor([] { return signalboxServes(); }, LIMIT));
    }
    ~RunningSignalbox()
    {
        TrayIconDelegate().quit();
        EXPECT_EQ(program_.wait_for(LIMIT), std::future_status::ready);
        EXPECT_TRUE(chxtest::waitFor([] { return !signalboxServes(); }, LIMIT));
    }

private:
    std::future<chxtest::ProgramResult> program_;
};

// Once `count` notices are on screen: each one's summary and body, as the user closes them all.
std::vector<std::string> displayedSummaries(NotificationServer& server, std::size_t count)
{
    EXPECT_TRUE(chxtest::waitFor([&] { return server.displayed() == count; }, LIMIT)) << server.displayed();
    const std::size_t closedBefore = server.history().size();
    const auto closed = server.closeAllAndRead(); // the newest first
    std::vector<std::string> summaries;
    for (std::size_t i = 0; i + closedBefore < closed.size(); ++i)
        summaries.push_back(closed[i].summary + " " + closed[i].body);
    std::sort(summaries.begin(), summaries.end());
    return summaries;
}

// The user's notification service is restarted (kill dunst, start it again): the new one knows
// nothing of the notices on screen, so it is shown every stop that still holds, once; a stop that
// ended meanwhile is not shown.
TEST_F(DesktopNotices, ANotificationServiceStartedAnewIsShownEveryStopThatStillHolds)
{
    RunningSignalbox signalbox;
    RecordingNotices notices; // as Watchpost has them
    {
        NotificationServer first(emptyFolder("desktop-notices-first-service"));
        notices.stopped(RecordingStop::FileSystemUnseen, L"/home/ann/music", L"FUSE.", L"");
        notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/big", L"Unwatched.", L"");
        notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/over", L"Unwatched.", L"");
        ASSERT_TRUE(chxtest::waitFor([&] { return first.displayed() == 3; }, LIMIT));
        notices.recordingAgain(RecordingStop::FolderUnwatched, L"/home/ann/over");
        ASSERT_TRUE(chxtest::waitFor(
            [&] { return find(first.history(), "Changes in /home/ann/over are recorded again.") || first.displayed() == 2; },
            LIMIT));
    }
    NotificationServer second(emptyFolder("desktop-notices-second-service"));
    EXPECT_EQ(displayedSummaries(second, 2),
              (std::vector<std::string> {"Changes in /home/ann/big are not being recorded. Unwatched.",
                                         "Some changes in /home/ann/music are recorded late. FUSE."}));
    // Once: a last stop arrives alone.
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/last", L"Unwatched.", L"");
    EXPECT_EQ(displayedSummaries(second, 1),
              std::vector<std::string> {"Changes in /home/ann/last are not being recorded. Unwatched."});
}

// The user closed a stop's notice (their own checkout, left out): it was read. A notification
// service started anew is shown the stops still on screen, not the closed one; that folder's notice
// comes back only when its stop changes.
TEST_F(DesktopNotices, ANoticeTheUserClosedIsNotBroughtBackByANewNotificationService)
{
    RunningSignalbox signalbox;
    RecordingNotices notices; // as the core server has them
    const std::wstring checkout = L"/home/ann/docs/project";
    {
        NotificationServer first(emptyFolder("desktop-notices-closed-first"));
        notices.stopped(RecordingStop::UserCheckout, checkout, L"Your checkout.", L"");
        ASSERT_EQ(displayedSummaries(first, 1),
                  std::vector<std::string> {"Changes in /home/ann/docs/project are not being recorded. Your checkout."});
        notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/big", L"Unwatched.", L"");
        ASSERT_TRUE(chxtest::waitFor([&] { return first.displayed() == 1; }, LIMIT));
    }
    NotificationServer second(emptyFolder("desktop-notices-closed-second"));
    EXPECT_EQ(displayedSummaries(second, 1),
              std::vector<std::string> {"Changes in /home/ann/big are not being recorded. Unwatched."});

    notices.forget(RecordingStop::UserCheckout, checkout);
    notices.stopped(RecordingStop::UserCheckout, checkout, L"Another checkout.", L"");
    EXPECT_EQ(displayedSummaries(second, 1),
              std::vector<std::string> {"Changes in /home/ann/docs/project are not being recorded. Another checkout."});
}

// A Signalbox that is quit can no longer follow the stops it showed (not even when the program that
// told them is quit right after it, as the installation quits them): they leave the desktop with
// it, and the next Signalbox is told every stop that still holds.
TEST_F(DesktopNotices, AQuitSignalboxTakesItsStopsAlongAndTheNextIsToldThoseThatHold)
{
    NotificationServer server(emptyFolder("desktop-notices-signalbox-quit"));
    RecordingNotices watchpost;
    {
        RunningSignalbox signalbox;
        watchpost.stopped(RecordingStop::FolderUnwatched, L"/home/ann/big", L"Unwatched.", L"");
        ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 1; }, LIMIT));
    }
    EXPECT_TRUE(chxtest::waitFor([&] { return server.displayed() == 0; }, LIMIT)) << "the stop stayed on the desktop";

    RunningSignalbox next;
    EXPECT_EQ(displayedSummaries(server, 1),
              std::vector<std::string> {"Changes in /home/ann/big are not being recorded. Unwatched."});
}

// Watchpost and the core server tell their stops through connections of their own. A folder
// stopped by both shows the stop that holds while either does; when Watchpost ends (another
// takes over, or the system is quit), nobody vouches for its stops: they are taken back.
TEST_F(DesktopNotices, TheStopsOfAProgramThatEndedAreTakenBack)
{
    NotificationServer server(emptyFolder("desktop-notices-teller-ended"));
    RunningSignalbox signalbox;
    RecordingNotices coreServer;
    auto watchpost = std::make_unique<RecordingNotices>();
    watchpost->stopped(RecordingStop::FolderUnwatched, L"/home/ann/big", L"Unwatched.", L"");
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 1; }, LIMIT));
    coreServer.stopped(RecordingStop::CatchUpFailing, L"/home/ann/music", L"Full.", L"");
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 2; }, LIMIT));
    // Each program's notices arrive in order: the last one shown, the one before it is too.
    watchpost->stopped(RecordingStop::FileSystemUnseen, L"/home/ann/music", L"FUSE.", L"");
    watchpost->stopped(RecordingStop::FolderUnwatched, L"/home/ann/last", L"Unwatched.", L"");
    ASSERT_TRUE(chxtest::waitFor([&] { return server.displayed() == 3; }, LIMIT));

    watchpost.reset();
    EXPECT_EQ(displayedSummaries(server, 1),
              std::vector<std::string> {"Changes in /home/ann/music are not being recorded. Full."})
        << "the core server's stop of the folder holds";
    const auto* takenBack = find(server.history(), "Changes in /home/ann/big are not being recorded.");
    ASSERT_TRUE(takenBack);
}

} // namespace
