// Notices that recording stopped, on the private test bus with a fake tray: one per reason and
// folder until it clears, one more when it does, waiting while the tray does not run and
// dropped once they are a day old.
#include "zbcommon/RecordingNotices.h"

#include "FakeServer.h"
#include "PrivateBus.h"
#include "ProcessLog.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/RecordingNoticeText.h"
#include "zbcommon/TrayIconDelegate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using chxtest::FakeServer;

constexpr auto LIMIT = 60s;

std::vector<std::string> showInfoTexts(const FakeServer& tray)
{
    std::vector<std::string> texts;
    for (const auto& call : tray.callsOf("showInfo"))
        texts.push_back(call.args.at(0).asString());
    return texts;
}

std::string stoppedText(const std::wstring& folder, const std::wstring& problem)
{
    return platform::toUtf8(RecordingNotices::stoppedText(folder, problem, L"Do this."));
}

// The notice of a file system whose changes made elsewhere only the periodic catch-up sees.
std::string lateText(const std::wstring& folder, const std::wstring& problem)
{
    return platform::toUtf8(RecordingNoticeText::recordedLate(folder, problem, L"Do this."));
}

class RecordingNoticesTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment environment;
    chxtest::ProcessLog log{environment};
    chxtest::PrivateBus bus;
};

TEST_F(RecordingNoticesTest, RunningTrayHearsOncePerReasonAndFolderAndOnceMoreWhenItClears)
{
    FakeServer tray(chxtest::trayAddress());
    RecordingNotices notices;
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/a<b>", L"No inotify watches are left.", L"Raise it.");
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/a<b>", L"Again.", L"Do this.");
    notices.stopped(RecordingStop::FileSystemUnseen, L"/home/ann/a<b>", L"A network share.", L"Do this.");
    notices.stopped(RecordingStop::WatchpostNotStarted, L"", L"Watchpost keeps ending.", L"Do this.");
    ASSERT_TRUE(tray.waitForCalls(3, LIMIT));

    notices.recordingAgain(RecordingStop::FolderUnwatched, L"/home/ann/a<b>");
    notices.recordingAgain(RecordingStop::FolderUnwatched, L"/home/ann/a<b>");
    notices.recordingAgain(RecordingStop::CatchUpFailing, L"/home/ann/a<b>"); // never raised
    // A last notice: whatever came before it has arrived once it has.
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/c", L"Failing.", L"Do this.");
    ASSERT_TRUE(tray.waitForCalls(5, LIMIT));

    EXPECT_EQ(showInfoTexts(tray),
              (std::vector<std::string> {
                  "<b>Changes in /home/ann/a&lt;b&gt; are not being recorded.</b><br>No inotify watches are "
                  "left.<br>Raise it.",
                  lateText(L"/home/ann/a<b>", L"A network share."),
                  "<b>Changes in the tracked folders are not being recorded.</b><br>Watchpost keeps ending.<br>Do this.",
                  // Not "recorded again": what changes on the network share is still recorded late.
                  lateText(L"/home/ann/a<b>", L"A network share."),
                  stoppedText(L"/home/ann/c", L"Failing."),
              }));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(RecordingNoticesTest, NoticesWaitUntilTheTrayRunsAndAStopThatClearedUnheardIsNotTold)
{
    RecordingNotices notices;
    notices.stopped(RecordingStop::FolderUnwatched, L"/docs", L"The disk is full.", L"Do this.");
    notices.stopped(RecordingStop::FileSystemUnseen, L"/photos", L"Locked.", L"Do this.");
    notices.recordingAgain(RecordingStop::FileSystemUnseen, L"/photos");
    EXPECT_TRUE(notices.stopOf(L"/docs"));
    EXPECT_FALSE(notices.stopOf(L"/photos"));

    FakeServer tray(chxtest::trayAddress());
    ASSERT_TRUE(tray.waitForCalls(1, LIMIT));
    notices.stopped(RecordingStop::FolderUnwatched, L"/last", L"Failing.", L"Do this.");
    ASSERT_TRUE(tray.waitForCalls(2, LIMIT));
    EXPECT_EQ(showInfoTexts(tray), (std::vector<std::string> {stoppedText(L"/docs", L"The disk is full."),
                                                              stoppedText(L"/last", L"Failing.")}));
}

// The user switches the tray off and on again, or it crashes and is started anew: each new tray
// gets what is due then, also the end of a stop an earlier tray was told of.
TEST_F(RecordingNoticesTest, EveryNewTrayGetsTheNoticesDue)
{
    RecordingNotices::Options options;
    options.graceForRetried = 100ms;
    RecordingNotices notices(options);
    const auto folder = [](int index) { return L"/home/ann/f" + std::to_wstring(index); };
    for (int restart = 0; restart < 10; ++restart) {
        if (restart > 0)
            notices.recordingAgain(RecordingStop::CatchUpFailing, folder(restart - 1));
        FakeServer tray(chxtest::trayAddress());
        notices.stopped(RecordingStop::FolderUnwatched, folder(restart), L"Full.", L"Do this.");
        // The catch-up failure is told after its grace, to the same tray.
        notices.stopped(RecordingStop::CatchUpFailing, folder(restart), L"Failing.", L"Do this.");
        std::vector<std::string> expected;
        if (restart > 0)
            expected.push_back(platform::toUtf8(RecordingNotices::recordingAgainText(folder(restart - 1))));
        expected.push_back(stoppedText(folder(restart), L"Full."));
        expected.push_back(stoppedText(folder(restart), L"Failing."));
        ASSERT_TRUE(tray.waitForCalls(expected.size(), LIMIT)) << "tray number " << restart + 1;
        EXPECT_EQ(showInfoTexts(tray), expected) << "tray number " << restart + 1;
        notices.forget(RecordingStop::FolderUnwatched, folder(restart));
    }
}

// A tray started anew (the user switched it off and on, or it crashed) knows nothing of what the
// earlier one showed: it is told every stop that still holds, once, and the stops that ended
// meanwhile not at all. The user's own checkout is told once, as across starts of the server.
TEST_F(RecordingNoticesTest, ATrayStartedAnewIsToldEveryStopThatStillHoldsOnce)
{
    RecordingNotices notices;
    {
        FakeServer first(chxtest::trayAddress());
        notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/a", L"Unwatched.", L"Do this.");
        notices.stopped(RecordingStop::FileSystemUnseen, L"/home/ann/b", L"FUSE.", L"Do this.");
        notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/c", L"Unwatched.", L"Do this.");
        notices.stopped(RecordingStop::UserCheckout, L"/home/ann/e", L"Checkout.", L"Do this.");
        ASSERT_TRUE(first.waitForCalls(4, LIMIT));
    }
    notices.forget(RecordingStop::FolderUnwatched, L"/home/ann/c");
    FakeServer second(chxtest::trayAddress());
    ASSERT_TRUE(second.waitForCalls(3, LIMIT));
    // A last notice: whatever was told before it has arrived once it has.
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/d", L"Unwatched.", L"Do this.");
    ASSERT_TRUE(second.waitForCalls(4, LIMIT));
    EXPECT_EQ(showInfoTexts(second),
              (std::vector<std::string> {platform::toUtf8(RecordingNotices::noLongerTrackedText(L"/home/ann/c")),
                                         stoppedText(L"/home/ann/a", L"Unwatched."), lateText(L"/home/ann/b", L"FUSE."),
                                         stoppedText(L"/home/ann/d", L"Unwatched.")}));
}

// The tray ends while a notice is on its way to it, and the next one takes its name before the
// call leaves: the notice reaches the next tray, and counts as told to it. Its start then tells it
// only the stops the ended tray had heard, none twice.
TEST_F(RecordingNoticesTest, ANoticeThatReachedTheNextTrayIsNotToldItAgain)
{
    FakeServer first(chxtest::trayAddress());
    std::unique_ptr<FakeServer> next;
    std::atomic<FakeServer*> nextTray = nullptr;
    std::atomic<bool> switchTraysOnTheWay = false;
    RecordingNotices::Options options;
    // The delivery Chronodex makes, with the switch between reading the tray and calling it.
    options.deliver = [&, delegate = std::shared_ptr<TrayIconDelegate>()](const std::wstring& text) mutable {
        if (!delegate)
            delegate = std::make_shared<TrayIconDelegate>(); // on the notices' own thread
        if (switchTraysOnTheWay.exchange(false)) {
            first.kill();
            next = std::make_unique<FakeServer>(chxtest::trayAddress());
            nextTray = next.get();
        }
        return delegate->tryShowInfo(text);
    };
    RecordingNotices notices(options);
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/a", L"Unwatched.", L"Do this.");
    ASSERT_TRUE(first.waitForCalls(1, LIMIT));

    switchTraysOnTheWay = true;
    notices.stopped(RecordingStop::FileSystemUnseen, L"/home/ann/b", L"FUSE.", L"Do this.");
    ASSERT_TRUE(chxtest::waitFor([&] { return nextTray.load() != nullptr; }, LIMIT));
    FakeServer& second = *nextTray.load();
    // The ended tray's stop, told to the next one at its start.
    ASSERT_TRUE(second.waitForCalls(2, LIMIT));
    // A last notice: whatever was queued before it has arrived once it has.
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/c", L"Unwatched.", L"Do this.");
    ASSERT_TRUE(second.waitForCalls(3, LIMIT));
    EXPECT_EQ(showInfoTexts(second),
              (std::vector<std::string> {lateText(L"/home/ann/b", L"FUSE."), stoppedText(L"/home/ann/a", L"Unwatched."),
                                         stoppedText(L"/home/ann/c", L"Unwatched.")}));
}

// The tray and the clock as the test sets them.
class RecordingNoticesState : public ::testing::Test {
protected:
    RecordingNoticesState()
    {
        options.currentTray = [this] { return std::string(trayRuns ? TRAY : ""); };
        options.deliver = [this](const std::wstring& text) {
            std::lock_guard lock(mutex);
            delivered.push_back(text);
            return std::string(TRAY);
        };
        options.now = [this] { return now.load(); };
    }
    std::vector<std::wstring> deliveredAtLeast(std::size_t count)
    {
        EXPECT_TRUE(chxtest::waitFor(
            [&] {
                std::lock_guard lock(mutex);
                return delivered.size() >= count;
            },
            LIMIT));
        std::lock_guard lock(mutex);
        return delivered;
    }

    std::mutex mutex;
    std::vector<std::wstring> delivered;
    static constexpr const char* TRAY = ":1.1";
    std::atomic<bool> trayRuns = true;
    std::atomic<std::chrono::steady_clock::time_point> now = std::chrono::steady_clock::time_point();
    RecordingNotices::Options options;
};

TEST_F(RecordingNoticesState, NoticesADayOldAreDropped)
{
    trayRuns = false;
    RecordingNotices notices(options);
    notices.stopped(RecordingStop::RepositoryUnreachable, L"", L"Old.", L"Do this.");
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/docs", L"Unwatched.", L"Do this.");
    now = now.load() + 25h;
    trayRuns = true;
    notices.recordingAgain(RecordingStop::RepositoryUnreachable, L""); // unheard: nothing to tell
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/bob", L"New.", L"Do this.");
    EXPECT_EQ(deliveredAtLeast(1), std::vector<std::wstring> {RecordingNotices::stoppedText(L"/home/bob", L"New.", L"Do this.")});

    EXPECT_EQ(notices.stopOf(L"/home/ann/docs"), L"Unwatched.") << "the stop holds, though its notice was dropped";
}

// A stop is a tracked folder's own where it concerns that folder or what lies in it; a stop of a
// folder above it (one nobody tracks, as the folder that holds it) stops nothing of it.
TEST_F(RecordingNoticesState, AStopIsATrackedFoldersOwnOnlyForTheFolderAndWhatLiesInIt)
{
    struct Case {
        const wchar_t* stopped;
        const wchar_t* jobFolder;
        bool concerns;
    };
    const std::vector<Case> cases{
        {L"/home/ann/docs", L"/home/ann/docs", true},       {L"/home/ann/docs/a/b", L"/home/ann/docs", true},
        {L"/home/ann", L"/home/ann/docs", false},           {L"/", L"/home/ann/docs", false},
        {L"/home/ann/docs", L"/home/ann/docs2", false},     {L"/home/ann/doc", L"/home/ann/docs", false},
        {L"/home/ann/docs2", L"/home/ann/docs", false},     {L"", L"/home/ann/docs", true},
        {L"/home/ann/docs", L"/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingNotices::stopConcerns(c.stopped, c.jobFolder), c.concerns)
            << platform::toUtf8(c.stopped) << " for " << platform::toUtf8(c.jobFolder);
        RecordingNotices notices(options);
        notices.stopped(RecordingStop::FolderUnwatched, c.stopped, L"Unwatched.", L"Do this.");
        EXPECT_EQ(notices.stopOf(c.jobFolder).has_value(), c.concerns)
            << platform::toUtf8(c.stopped) << " for " << platform::toUtf8(c.jobFolder);
    }
}

// One folder with two notices (a FUSE mount and the watch limit): the end of the watch limit is no
// "recorded again" while the other holds; the one that holds is told in its place. What changes
// behind the mount is recorded by the periodic catch-up: that notice stops nothing, so only the
// watch limit counts as a stop of the folder's recording.
TEST_F(RecordingNoticesState, TheEndOfOneReasonTellsTheReasonThatStillHolds)
{
    RecordingNotices notices(options);
    notices.stopped(RecordingStop::FileSystemUnseen, L"/music", L"FUSE.", L"Nothing is lost.");
    EXPECT_EQ(notices.stopOf(L"/music"), std::nullopt);
    notices.stopped(RecordingStop::FolderUnwatched, L"/music", L"Unwatched.", L"Raise the limit.");
    const std::wstring fuse = RecordingNoticeText::recordedLate(L"/music", L"FUSE.", L"Nothing is lost.");
    const std::wstring unwatched = RecordingNotices::stoppedText(L"/music", L"Unwatched.", L"Raise the limit.");
    ASSERT_EQ(deliveredAtLeast(2), (std::vector<std::wstring> {fuse, unwatched}));
    EXPECT_EQ(notices.stopOf(L"/music"), L"Unwatched.");
    ASSERT_EQ(notices.currentStops().size(), 1u);
    EXPECT_EQ(notices.currentStops().front().why, RecordingStop::FolderUnwatched);

    notices.recordingAgain(RecordingStop::FolderUnwatched, L"/music");
    ASSERT_EQ(deliveredAtLeast(3).back(), fuse);
    EXPECT_EQ(notices.stopOf(L"/music"), std::nullopt);
    EXPECT_TRUE(notices.currentStops().empty());
    notices.forget(RecordingStop::FileSystemUnseen, L"/music");
    EXPECT_EQ(deliveredAtLeast(4).back(), RecordingNotices::noLongerTrackedText(L"/music"));
}

// A notice counts as shown only once a tray took it: one that cleared while no tray ran, or that
// waits still, has not been shown.
TEST_F(RecordingNoticesState, ANoticeCountsAsShownOnlyOnceATrayTookIt)
{
    trayRuns = false;
    RecordingNotices notices(options);
    std::atomic<int> shownCleared = 0;
    std::atomic<int> shownKept = 0;
    std::atomic<int> shownTold = 0;
    notices.stopped(RecordingStop::UserCheckout, L"/home/ann/gone", L"Checkout.", L"Do this.", [&] { ++shownCleared; });
    notices.stopped(RecordingStop::UserCheckout, L"/home/ann/kept", L"Checkout.", L"Do this.", [&] { ++shownKept; });
    notices.told(L"<b>Your checkout holds a tracked folder.</b>", [&] { ++shownTold; });
    notices.recordingAgain(RecordingStop::UserCheckout, L"/home/ann/gone");
    EXPECT_EQ(shownKept, 0);

    trayRuns = true;
    notices.stopped(RecordingStop::FolderUnwatched, L"/home/ann/last", L"Unwatched.", L"Do this.");
    ASSERT_EQ(deliveredAtLeast(3).size(), 3u);
    EXPECT_TRUE(chxtest::waitFor([&] { return shownKept == 1 && shownTold == 1; }, LIMIT));
    EXPECT_EQ(shownCleared, 0);
}

// A failing recording is tried again by itself: only one that still fails after the grace is told
// or shown as stopped.
TEST_F(RecordingNoticesState, AFailingRecordingIsToldOnlyWhenItOutlastsItsGrace)
{
    options.graceForRetried = 10ms;
    RecordingNotices notices(options);
    notices.stopped(RecordingStop::CatchUpFailing, L"/passing", L"Busy.", L"Wait.");
    notices.recordingAgain(RecordingStop::CatchUpFailing, L"/passing");
    notices.stopped(RecordingStop::CatchUpFailing, L"/failing", L"Full.", L"Free space.");
    EXPECT_FALSE(notices.stopOf(L"/failing")) << "no stop yet while in its grace";
    // Told at once, while the clock stands still and the failing recording is in its grace.
    notices.stopped(RecordingStop::FolderUnwatched, L"/marker", L"Unwatched.", L"Do this.");
    const std::wstring marker = RecordingNotices::stoppedText(L"/marker", L"Unwatched.", L"Do this.");
    EXPECT_EQ(deliveredAtLeast(1), std::vector<std::wstring> {marker});

    now = now.load() + 1s;
    EXPECT_TRUE(notices.stopOf(L"/failing"));
    EXPECT_EQ(deliveredAtLeast(2),
              (std::vector<std::wstring> {marker, RecordingNotices::stoppedText(L"/failing", L"Full.", L"Free space.")}));
}

// Once the first notices are told, the notices' thread waits for the next: a failure raised then
// is told when its grace has passed, though nothing else happens meanwhile.
TEST_F(RecordingNoticesState, ARetriedFailureRaisedWhileNothingWaitsIsToldOnceItsGraceHasPassed)
{
    options.graceForRetried = 10ms;
    RecordingNotices notices(options);
    notices.stopped(RecordingStop::FolderUnwatched, L"/first", L"Unwatched.", L"Do this.");
    const std::wstring first = RecordingNotices::stoppedText(L"/first", L"Unwatched.", L"Do this.");
    ASSERT_EQ(deliveredAtLeast(1), std::vector<std::wstring> {first});

    for (int round = 0; round < 3; ++round) {
        // The thread settles into its wait for the next notice, and sees the failure arrive
        // while its grace still runs: the clock stands still until the grace is over.
        std::this_thread::sleep_for(50ms);
        const std::wstring folder = L"/failing" + std::to_wstring(round);
        notices.stopped(RecordingStop::CatchUpFailing, folder, L"Full.", L"Free space.");
        std::this_thread::sleep_for(50ms);
        now = now.load() + 1s;
        EXPECT_EQ(deliveredAtLeast(static_cast<std::size_t>(round) + 2).back(),
                  RecordingNotices::stoppedText(folder, L"Full.", L"Free space."));
    }
}

} // namespace
