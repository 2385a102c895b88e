// Watchpost's conditions reach the user as notices: once per condition and folder, once more
// when a folder is watched again, nothing when a folder stops being tracked before its stop was
// told, and a withdrawal of the stop when it was.
#include "watchpost/NoticedWatchConditions.h"

#include "../zbcommon/ProcessLog.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "zbcommon/RecordingNotices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Condition = WatchConditions::Condition;

// Raising NoWatchesLeft twice for the same folder tells one notice; stopOf already answers true
// for the parent folder /home/ann/big.
TEST(NoticedWatchConditions, EachConditionIsToldOnceAndAWatchThatStandsAgainOnceMore)
{
    chxtest::TestEnvironment environment;
    chxtest::ProcessLog log(environment);
    std::mutex mutex;
    std::vector<std::wstring> told;
    // currentTray returning an empty id stands for no tray running; deliver records the text and
    // answers with the tray's id.
    std::atomic<bool> trayRuns = true;
    RecordingNotices::Options options;
    options.currentTray = [&] { return std::string(trayRuns ? ":1.1" : ""); };
    options.deliver = [&](const std::wstring& text) {
        std::lock_guard lock(mutex);
        told.push_back(text);
        return std::string(":1.1");
    };
    RecordingNotices notices(options);
    NoticedWatchConditions conditions(Logger::getInstance(), notices);

    const auto toldCount = [&] {
        std::lock_guard lock(mutex);
        return told.size();
    };
    conditions.raised(Condition::NoWatchesLeft, L"/home/ann/big/a", {});
    conditions.raised(Condition::NoWatchesLeft, L"/home/ann/big/a", {});
    EXPECT_TRUE(notices.stopOf(L"/home/ann/big"));
    ASSERT_TRUE(chxtest::waitFor([&] { return toldCount() == 1; }, 60s));

    // While the tray is away: a folder that stops being tracked takes its waiting notice along.
    trayRuns = false;
    // UnseenChanges is raised and cleared while no tray runs, so /mnt/share never reaches the
    // user; it only leaves an ERROR in the log.
    conditions.raised(Condition::UnseenChanges, L"/mnt/share", L"nfs");
    conditions.cleared(Condition::UnseenChanges, L"/mnt/share");
    // Clearing the condition on /home/ann/big/a gives the recording-again notice, which becomes
    // the second text told.
    conditions.cleared(Condition::NoWatchesLeft, L"/home/ann/big/a");
    trayRuns = true;
    // A condition raised after the tray is back is told as the third text.
    conditions.raised(Condition::WatchFailed, L"/home/ann/last", L"Permission denied");
    ASSERT_TRUE(chxtest::waitFor(
        [&] {
            std::lock_guard lock(mutex);
            return told.size() >= 3;
        },
        60s));

    std::lock_guard lock(mutex);
    // Exactly three texts: nothing was told for /mnt/share, and the repeated raise added nothing.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[0].find(L"Changes in /home/ann/big/a are not being recorded."), std::wstring::npos);
    EXPECT_NE(told[0].find(L"Raise the inotify watch limit: "), std::wstring::npos);
    EXPECT_EQ(told[1], RecordingNotices::recordingAgainText(L"/home/ann/big/a"));
    EXPECT_NE(told[2].find(L"It cannot be watched: Permission denied."), std::wstring::npos);
    EXPECT_FALSE(notices.stopOf(L"/mnt/share"));
    EXPECT_TRUE(log.contains(L"ERROR WatchConditions /mnt/share lies on a file system (nfs) whose changes made "
                             L"elsewhere, on another machine or through another mount, are not reported: it is brought "
                             L"up to date periodically."));
}

TEST(NoticedWatchConditions, AFolderNoLongerTrackedTakesItsToldStopAwayAndThePeriodIsNamed)
{
    chxtest::TestEnvironment environment;
    chxtest::ProcessLog log(environment);
    std::mutex mutex;
    std::vector<std::wstring> told;
    RecordingNotices::Options options;
    options.currentTray = [] { return std::string(":1.1"); };
    options.deliver = [&](const std::wstring& text) {
        std::lock_guard lock(mutex);
        told.push_back(text);
        return std::string(":1.1");
    };
    RecordingNotices notices(options);
    // The third argument sets the period that is named in the text for changes seen only
    // periodically.
    NoticedWatchConditions conditions(Logger::getInstance(), notices, std::chrono::minutes(5));
    const auto waitTold = [&](std::size_t count) {
        return chxtest::waitFor(
            [&] {
                std::lock_guard lock(mutex);
                return told.size() >= count;
            },
            60s);
    };

    conditions.raised(Condition::NoWatchesLeft, L"/home/ann/big", {});
    ASSERT_TRUE(waitTold(1));
    // Once the stop was told, untracking the folder tells a no-longer-tracked notice and withdraws
    // the stop, so stopOf answers false.
    conditions.untracked(Condition::NoWatchesLeft, L"/home/ann/big");
    ASSERT_TRUE(waitTold(2));
    conditions.raised(Condition::UnseenChanges, L"/mnt/share", L"fuse.sshfs");
    ASSERT_TRUE(waitTold(3));
    // Clearing UnseenChanges on a folder whose notice was already told also gives the
    // no-longer-tracked text.
    conditions.cleared(Condition::UnseenChanges, L"/mnt/share");
    ASSERT_TRUE(waitTold(4));

    std::lock_guard lock(mutex);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[1], RecordingNotices::noLongerTrackedText(L"/home/ann/big"));
    EXPECT_NE(told[2].find(L"such changes reach the history within 5 minutes."), std::wstring::npos) << told[2];
    EXPECT_EQ(told[3], RecordingNotices::noLongerTrackedText(L"/mnt/share"));
    EXPECT_FALSE(notices.stopOf(L"/home/ann/big"));
    EXPECT_TRUE(log.contains(L"INFO WatchConditions /home/ann/big is no longer watched"));
}

TEST(NoticedWatchConditions, ThePeriodIsToldInTheLargestExactUnit)
{
    // 90 s stays in seconds because it is no whole number of minutes. 1500 ms is told as 2
    // seconds, never in milliseconds.
    const std::vector<std::pair<std::chrono::milliseconds, std::wstring>> cases{
        {1s, L"1 second"},   {90s, L"90 seconds"},         {60s, L"1 minute"},
        {600s, L"10 minutes"}, {std::chrono::hours(2), L"2 hours"}, {1500ms, L"2 seconds"},
    };
    for (const auto& [period, text] : cases)
        EXPECT_EQ(periodText(period), text) << period.count();
}

} // namespace
