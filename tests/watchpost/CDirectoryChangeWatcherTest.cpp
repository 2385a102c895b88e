/*
 * Tests the directory watcher end to end: real folders under a temporary root are changed, and the
 * lines a RecordingHandler records are compared with what is expected. ScriptedWatcherTest
 * replaces the platform watcher with a FakeFileSystemWatcher, whose script the tests fill with
 * changes, batches and failures. It also points a Logger at a temporary file so the log text can
 * be searched. RecordedConditions captures what the watcher reports about folders that wait for
 * watches. Deliveries go through one ordered queue, so flushWith writes a marker file and waits
 * for its addition to know that every earlier change has arrived.
 */
#include "watchpost/CDirectoryChangeWatcher.h"

#include "watchpost/Win32Error.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "platform/base/SettingsFile.h"

#include "../zbcommon/LogFileReader.h"
#include "FakeFileSystemWatcher.h"
#include "RecordingHandler.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using chxtest::HandlerRef;
using chxtest::RecordingHandler;

// The change filter for every watch expected to report changes; a filter of 0 is refused.
constexpr std::uint32_t allChanges = 0x5B;

// Converts a path through UTF-8 into the wide form the handler records, so expected lines compare
// equal to recorded ones.
std::wstring wide(const fs::path& path)
{
    return StringUtil::convertFromUTF8(path.string());
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the caller goes on.
void writeFile(const fs::path& path, const std::string& content = "x")
{
    std::ofstream(path, std::ios::binary) << content;
}

class CDirectoryChangeWatcherTest : public ::testing::Test {
protected:
    CDirectoryChangeWatcherTest() : root(env.tempDir() / "root") { fs::create_directories(root); }

    // Changes are delivered in order through one queue: once a marker file's addition arrived,
    // every earlier record has too.
    void flushWith(RecordingHandler& handler, const fs::path& folder)
    {
        // The counter gives each flush a new name, so a later flush cannot be satisfied by an
        // earlier marker's line.
        const fs::path marker = folder / ("marker" + std::to_string(markers++));
        writeFile(marker);
        ASSERT_TRUE(handler.waitFor(L"added " + wide(marker))) << ::testing::PrintToString(handler.calls());
    }

    chxtest::TestEnvironment env;
    fs::path root;
    int markers = 0;
};

// Each case must fail. An empty directory, a zero filter or a null handler gives
// ERROR_INVALID_PARAMETER. A missing path, a file or a relative path gives ERROR_BAD_PATHNAME.
// None of them may leave the root watched.
TEST_F(CDirectoryChangeWatcherTest, WatchDirectoryRefusesBadArguments)
{
    HandlerRef<RecordingHandler> handler;
    CDirectoryChangeWatcher watcher(false, 1);
    writeFile(root / "file.txt");
    struct Case {
        std::wstring directory;
        std::uint32_t filter;
        CDirectoryChangeHandler* handler;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {L"", allChanges, handler.get(), win32::ERROR_INVALID_PARAMETER},
        {wide(root), 0, handler.get(), win32::ERROR_INVALID_PARAMETER},
        {wide(root), allChanges, nullptr, win32::ERROR_INVALID_PARAMETER},
        {wide(root / "missing"), allChanges, handler.get(), win32::ERROR_BAD_PATHNAME},
        {wide(root / "file.txt"), allChanges, handler.get(), win32::ERROR_BAD_PATHNAME},
        {L"relative/folder", allChanges, handler.get(), win32::ERROR_BAD_PATHNAME},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watcher.watchDirectory(c.directory, c.filter, c.handler, true), c.expected) << c.directory;
    EXPECT_FALSE(watcher.isWatched(wide(root)));
}

TEST_F(CDirectoryChangeWatcherTest, ChangesReachTheHandlerInOrderOnTheNotificationThread)
{
    HandlerRef<RecordingHandler> handler;
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    {
        CDirectoryChangeWatcher watcher(false, 1);
        ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
        // A trailing slash names the same watched folder.
        EXPECT_TRUE(watcher.isWatched(wide(root) + L"/"));

        writeFile(root / "a/x.txt");
        // A rename within a folder arrives as one renamed line. The move into another folder
        // arrives as a removal and an addition, as the expected list shows.
        fs::rename(root / "a/x.txt", root / "a/y.txt");
        fs::rename(root / "a/y.txt", root / "b/y.txt");
        fs::remove(root / "b/y.txt");
        // Waiting for the last removal is enough, since changes arrive in order.
        ASSERT_TRUE(handler->waitFor(L"removed " + wide(root / "b/y.txt")));
        EXPECT_TRUE(watcher.unwatchDirectory(wide(root)));
        // A second unwatch returns false because the folder is no longer watched.
        EXPECT_FALSE(watcher.unwatchDirectory(wide(root)));
    }
    const std::vector<std::wstring> expected = {
        L"started 0 " + wide(root),
        L"added " + wide(root / "a/x.txt"),
        L"modified " + wide(root / "a/x.txt"),
        L"renamed " + wide(root / "a/x.txt") + L" -> " + wide(root / "a/y.txt"),
        L"removed " + wide(root / "a/y.txt"),
        L"added " + wide(root / "b/y.txt"),
        L"removed " + wide(root / "b/y.txt"),
        L"stopped " + wide(root),
    };
    EXPECT_EQ(handler->calls(), expected);
    EXPECT_TRUE(handler->allOnNotificationThread());
}

// The folder and its contents appear faster than a watch on the new folder can be set up. All four
// entries must still be reported.
TEST_F(CDirectoryChangeWatcherTest, NewFolderWithFilesCreatedAtOnceReportsEveryFile)
{
    HandlerRef<RecordingHandler> handler;
    CDirectoryChangeWatcher watcher(false, 1);
    ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    fs::create_directories(root / "new/deeper");
    writeFile(root / "new/one.txt");
    writeFile(root / "new/deeper/two.txt");
    for (const auto& path : {root / "new", root / "new/one.txt", root / "new/deeper", root / "new/deeper/two.txt"})
        EXPECT_TRUE(handler->waitFor(L"added " + wide(path))) << path;
}

TEST_F(CDirectoryChangeWatcherTest, IgnoredPathsAndWhatLiesBelowThemAreSkipped)
{
    HandlerRef<RecordingHandler> handler;
    CDirectoryChangeWatcher watcher(false, 1);
    ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    // The ignored prefix is set before the folder exists.
    watcher.startIgnoring(wide(root / "data"));

    fs::create_directories(root / "data");
    writeFile(root / "data/x.txt");
    writeFile(root / "database.txt");
    // database.txt shares the prefix without a separator, and Data differs only in case. Both must
    // still be reported.
    fs::create_directories(root / "Data");
    flushWith(*handler, root);
    const auto changes = handler->changes();
    // Counts lines that mention /data but not /database; there must be none.
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const std::wstring& c) { return c.find(L"/data") != std::wstring::npos
                                                            && c.find(L"/database") == std::wstring::npos; }),
              0);
    EXPECT_TRUE(handler->has(L"added " + wide(root / "database.txt")));
    EXPECT_TRUE(handler->has(L"added " + wide(root / "Data")));

    // A rename is skipped when either of its paths is ignored.
    writeFile(root / "out.txt");
    // data2 is ignored only after the rename into it. The rename back out therefore has an ignored
    // old path and must not be reported.
    fs::rename(root / "out.txt", root / "data2");
    watcher.startIgnoring(wide(root / "data2"));
    fs::rename(root / "data2", root / "back.txt");
    flushWith(*handler, root);
    EXPECT_FALSE(handler->has(L"renamed " + wide(root / "data2") + L" -> " + wide(root / "back.txt")));
}

// A prefix counts only when the path ends there or continues with a separator, and the comparison
// is case-sensitive.
TEST(CDirectoryChangeWatcherIgnoreRules, PrefixesCountOnlyAtSeparatorsAndCaseMatters)
{
    chxtest::TestEnvironment env;
    CDirectoryChangeWatcher watcher(false, 1);
    watcher.startIgnoring(L"/data");
    watcher.startIgnoring(L"/a");
    watcher.startIgnoring(L"/a/b");
    watcher.startIgnoring(L"/ab");
    struct Case {
        const wchar_t* path;
        bool ignored;
    };
    const Case cases[] = {
        {L"/data", true}, {L"/data/x.txt", true}, {L"/data/sub/y", true},
        {L"/database.txt", false}, {L"/Data/x.txt", false}, {L"/dat", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watcher.isIgnored(c.path), c.ignored) << c.path;

    // Ignoring /data twice and stopping once leaves it not ignored, so repeats are not counted.
    watcher.startIgnoring(L"/data");
    watcher.stopIgnoring(L"/data");
    EXPECT_FALSE(watcher.isIgnored(L"/data/x.txt"));

    // Clearing under /a removes both /a and /a/b but keeps /ab, which shares the letters without a
    // separator.
    watcher.clearIgnoredUnder(L"/a");
    EXPECT_FALSE(watcher.isIgnored(L"/a/b/c"));
    EXPECT_TRUE(watcher.isIgnored(L"/ab/c"));
}

// Watching the root again, even with a trailing slash, stops the first handler's watch before the
// call returns. Later changes then reach only the second handler.
TEST_F(CDirectoryChangeWatcherTest, WatchingAFolderAgainReplacesItsWatch)
{
    HandlerRef<RecordingHandler> first;
    HandlerRef<RecordingHandler> second;
    CDirectoryChangeWatcher watcher(false, 1);
    ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, first.get(), true), 0u);
    ASSERT_EQ(watcher.watchDirectory(wide(root) + L"/", allChanges, second.get(), true), 0u);
    EXPECT_TRUE(first->has(L"stopped " + wide(root)));
    flushWith(*second, root);
    EXPECT_TRUE(first->changes().empty());
}

// One handler covers inner twice, through root and directly, yet the file's addition must be
// recorded exactly once.
TEST_F(CDirectoryChangeWatcherTest, NestedWatchesOfOneHandlerReportAChangeOnce)
{
    HandlerRef<RecordingHandler> handler;
    fs::create_directories(root / "inner");
    CDirectoryChangeWatcher watcher(false, 1);
    ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    ASSERT_EQ(watcher.watchDirectory(wide(root / "inner"), allChanges, handler.get(), true), 0u);
    writeFile(root / "inner/x.txt");
    flushWith(*handler, root / "inner");
    const auto changes = handler->changes();
    EXPECT_EQ(std::count(changes.begin(), changes.end(), L"added " + wide(root / "inner/x.txt")), 1);
}

// Three folder names of 120 characters and a 254-character file name make the path over 600
// characters before the root. The handler must receive it whole.
TEST_F(CDirectoryChangeWatcherTest, LongPathsArriveWhole)
{
    HandlerRef<RecordingHandler> handler;
    fs::path deep = root;
    for (int i = 0; i < 3; ++i)
        deep /= std::string(120, static_cast<char>('a' + i));
    fs::create_directories(deep);
    CDirectoryChangeWatcher watcher(false, 1);
    ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    const fs::path file = deep / (std::string(250, 'n') + ".txt");
    writeFile(file);
    EXPECT_GT(wide(file).size(), 260u);
    EXPECT_TRUE(handler->waitFor(L"added " + wide(file)));
}

// A writer keeps changing files in busy while it is unwatched. The calls seen right after unwatch
// must end with the stopped line, and nothing may follow. This is checked after a flush through
// quiet's separate watch.
TEST_F(CDirectoryChangeWatcherTest, NothingArrivesAfterUnwatchDuringABurst)
{
    HandlerRef<RecordingHandler> burst;
    HandlerRef<RecordingHandler> witness;
    fs::create_directories(root / "busy");
    fs::create_directories(root / "quiet");
    CDirectoryChangeWatcher watcher(false, 1);
    ASSERT_EQ(watcher.watchDirectory(wide(root / "busy"), allChanges, burst.get(), true), 0u);
    ASSERT_EQ(watcher.watchDirectory(wide(root / "quiet"), allChanges, witness.get(), true), 0u);

    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; writing; ++i)
            writeFile(root / "busy" / std::to_string(i % 500));
    });
    // Over 100 recorded changes ensure the unwatch lands mid-burst.
    ASSERT_TRUE(chxtest::waitFor([&] { return burst->changes().size() > 100; }));
    ASSERT_TRUE(watcher.unwatchDirectory(wide(root / "busy")));
    const auto atUnwatch = burst->calls();
    flushWith(*witness, root / "quiet");
    writing = false;
    writer.join();
    EXPECT_EQ(atUnwatch.back(), L"stopped " + wide(root / "busy"));
    EXPECT_EQ(burst->calls(), atUnwatch);
}

// accept runs on the notification thread. Calling unwatchAll and watchDirectory from there must
// return, and exchange lets only the first matching call restart the watch.
TEST_F(CDirectoryChangeWatcherTest, HandlerThatStopsItsWatchFromACallbackDoesNotDeadlock)
{
    HandlerRef<RecordingHandler> handler;
    CDirectoryChangeWatcher watcher(false, 1);
    std::atomic<bool> restarting = false;
    std::atomic<bool> restarted = false;
    handler->accept = [&](std::uint32_t, const std::wstring& path, const std::wstring&) {
        if (path == wide(root / "restart") && !restarting.exchange(true)) {
            watcher.unwatchAll();
            EXPECT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
            restarted = true;
        }
        return true;
    };
    ASSERT_EQ(watcher.watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    writeFile(root / "restart");
    ASSERT_TRUE(chxtest::waitFor([&] { return restarted.load(); }));
    flushWith(*handler, root);
    EXPECT_TRUE(handler->has(L"stopped " + wide(root)));
}

// ---- scripted file-system watcher -----------------------------------------------------------

class ScriptedWatcherTest : public CDirectoryChangeWatcherTest {
protected:
    ScriptedWatcherTest()
    {
        chxtest::TestEnvironment::writeFile(platform::settingsFilePath(), "loglevel=1\n");
        logger = std::make_unique<Logger>(wide(env.tempDir() / "watch.log"));
    }

    // Every platform watcher this watcher creates is a FakeFileSystemWatcher built on the
    // fixture's script, so changes pushed later still reach it.
    std::unique_ptr<CDirectoryChangeWatcher> makeWatcher(std::shared_ptr<WatchConditions> conditions = nullptr)
    {
        return std::make_unique<CDirectoryChangeWatcher>(
            false, 1, [this] { return std::make_unique<chxtest::FakeFileSystemWatcher>(script); }, logger.get(),
            std::move(conditions));
    }

    std::wstring log() const { return chxtest::readLogFile(env.tempDir() / "watch.log"); }

    chxtest::FakeFileSystemWatcher::Script script;
    std::unique_ptr<Logger> logger;
};

TEST_F(ScriptedWatcherTest, OverflowIsReportedThroughReadFailedAndWatchingGoesOn)
{
    HandlerRef<RecordingHandler> handler;
    auto watcher = makeWatcher();
    ASSERT_EQ(watcher->watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    // An overflow must reach the handler as a read failure on the root. The watch must stay, the
    // log must say changes may have been missed, and the following addition must still arrive.
    script.push({platform::FsChangeKind::Overflow, {}, {}});
    script.push({platform::FsChangeKind::Added, (root / "after.txt").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "after.txt")));
    EXPECT_TRUE(handler->has(L"failed 1022 " + wide(root)));
    EXPECT_TRUE(watcher->isWatched(wide(root)));
    EXPECT_NE(log().find(L"ERROR CDirectoryChangeWatcher::workerThread() "), std::wstring::npos);
    EXPECT_NE(log().find(L"may have been missed"), std::wstring::npos);
}

TEST_F(ScriptedWatcherTest, WatchLimitIsLoggedWithHowToRaiseIt)
{
    HandlerRef<RecordingHandler> handler;
    auto watcher = makeWatcher();
    // The fake reports that root/deep cannot be watched while the root watch is set up. The root
    // watch still succeeds, and the log must name the folder and the sysctl setting.
    script.addRootNotices = {{platform::FsChangeKind::WatchLimit, (root / "deep").string(), {}, ENOSPC}};
    ASSERT_EQ(watcher->watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    EXPECT_NE(log().find(L"Cannot watch " + wide(root / "deep")), std::wstring::npos);
    EXPECT_NE(log().find(L"fs.inotify.max_user_watches"), std::wstring::npos);
    EXPECT_NE(log().find(L"sysctl"), std::wstring::npos);

    // ENOSPC while adding a new root makes watchDirectory return ERROR_NOT_ENOUGH_QUOTA and leaves
    // the existing root watch in place.
    script.addRootError = ENOSPC;
    EXPECT_EQ(watcher->watchDirectory(wide(env.tempDir()), allChanges, handler.get(), true),
              win32::ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_TRUE(watcher->isWatched(wide(root)));
}

// Folders watched again after a lack of watches may have changed meanwhile: each handler whose
// watches cover one catches up as after an overflow, once for the whole batch. The limit's ERROR
// line is written once while folders wait, not once for every folder of a burst.
TEST_F(ScriptedWatcherTest, FoldersWatchedAgainAfterTheLimitAskTheirHandlersToCatchUpOnce)
{
    HandlerRef<RecordingHandler> covering;
    HandlerRef<RecordingHandler> elsewhere;
    auto watcher = makeWatcher();
    fs::create_directories(root / "docs");
    fs::create_directories(root / "other");
    ASSERT_EQ(watcher->watchDirectory(wide(root / "docs"), allChanges, covering.get(), true), 0u);
    ASSERT_EQ(watcher->watchDirectory(wide(root / "other"), allChanges, elsewhere.get(), true), 0u);
    using platform::FsChangeKind;
    // Two folders under docs wait in one batch, and the next batch watches both and adds a file.
    // The log names only docs/a, and the docs handler gets one catch-up line for both.
    script.pushBatch({{FsChangeKind::WatchLimit, (root / "docs/a").string(), {}, ENOSPC},
                      {FsChangeKind::WatchLimit, (root / "docs/b").string(), {}, ENOSPC}});
    script.pushBatch({{FsChangeKind::Watched, (root / "docs/a").string(), {}},
                      {FsChangeKind::Watched, (root / "docs/b").string(), {}},
                      {FsChangeKind::Added, (root / "docs/after").string(), {}}});
    ASSERT_TRUE(covering->waitFor(L"added " + wide(root / "docs/after")));
    // The catch-up request and the log line may trail the change on a loaded machine.
    ASSERT_TRUE(covering->waitFor(L"failed 1022 " + wide(root / "docs")));
    ASSERT_TRUE(chxtest::waitFor([&] { return log().find(L"Cannot watch " + wide(root / "docs/a")) != std::wstring::npos; }));
    const auto calls = covering->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), L"failed 1022 " + wide(root / "docs")), 1);
    EXPECT_FALSE(elsewhere->has(L"failed 1022 " + wide(root / "other")));
    const std::wstring text = log();
    EXPECT_NE(text.find(L"Cannot watch " + wide(root / "docs/a")), std::wstring::npos);
    EXPECT_EQ(text.find(L"Cannot watch " + wide(root / "docs/b")), std::wstring::npos);
    EXPECT_TRUE(watcher->isWatched(wide(root / "docs")));
}

// What the watcher tells its conditions, as "raised <folder> <detail>", "cleared <folder>" and
// "untracked <folder>".
// A folder watched alone is told as "raised alone <folder>" and "cleared alone <folder>".
class RecordedConditions : public WatchConditions {
public:
    // The watcher may call these while the test reads told, hence the mutex.
    void raised(Condition condition, const std::wstring& folder, const std::wstring& detail) override
    {
        std::lock_guard lock(mutex_);
        told_.push_back(condition == Condition::AloneUnwatched ? L"raised alone " + folder
                                                               : L"raised " + folder + L" " + detail);
    }
    void cleared(Condition condition, const std::wstring& folder) override
    {
        std::lock_guard lock(mutex_);
        told_.push_back((condition == Condition::AloneUnwatched ? L"cleared alone " : L"cleared ") + folder);
    }
    void untracked(Condition, const std::wstring& folder) override
    {
        std::lock_guard lock(mutex_);
        told_.push_back(L"untracked " + folder);
    }
    std::vector<std::wstring> told() const
    {
        std::lock_guard lock(mutex_);
        return told_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> told_;
};

// A watched folder with many subfolders beyond the watch limit is one stop for the user: told
// when its first part waits and once more when its last part is watched, whatever the number
// of parts; another watched folder is told on its own.
TEST_F(ScriptedWatcherTest, AWatchedFolderIsToldOnceWhileAnyPartWaitsAndOnceWhenNoneDoes)
{
    // docs starts with 51 waiting parts and is raised once, naming sub0. It is cleared only when
    // its last part, sub3/new, is watched in the second batch. other is raised once for other/a
    // and is never cleared, because other/b keeps waiting.
    HandlerRef<RecordingHandler> handler;
    auto conditions = std::make_shared<RecordedConditions>();
    auto watcher = makeWatcher(conditions);
    fs::create_directories(root / "docs");
    fs::create_directories(root / "other");
    using platform::FsChangeKind;
    const auto waits = [](const fs::path& path) { return platform::FsChange{FsChangeKind::WatchLimit, path.string(), {}, ENOSPC}; };
    const auto watched = [](const fs::path& path) { return platform::FsChange{FsChangeKind::Watched, path.string(), {}}; };
    std::vector<platform::FsChange> atStart;
    for (int i = 0; i < 50; ++i)
        atStart.push_back(waits(root / "docs" / ("sub" + std::to_string(i))));
    atStart.push_back(waits(root / "docs/.svn"));
    script.addRootNotices = atStart;
    ASSERT_EQ(watcher->watchDirectory(wide(root / "docs"), allChanges, handler.get(), true), 0u);
    // Cleared so that other's watch starts with no waiting parts.
    script.addRootNotices.clear();
    ASSERT_EQ(watcher->watchDirectory(wide(root / "other"), allChanges, handler.get(), true), 0u);

    std::vector<platform::FsChange> later{waits(root / "docs/sub3/new"), waits(root / "other/a"),
                                          waits(root / "other/b")};
    for (int i = 0; i < 50; ++i)
        later.push_back(watched(root / "docs" / ("sub" + std::to_string(i))));
    later.push_back(watched(root / "other/a"));
    script.pushBatch(later);
    script.pushBatch({watched(root / "docs/.svn"), watched(root / "docs/sub3/new")});
    script.push({FsChangeKind::Added, (root / "docs/after").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "docs/after")));
    EXPECT_EQ(conditions->told(), (std::vector<std::wstring> {
                                      L"raised " + wide(root / "docs") + L" " + wide(root / "docs/sub0"),
                                      L"raised " + wide(root / "other") + L" " + wide(root / "other/a"),
                                      L"cleared " + wide(root / "docs"),
                                  }));
}

// A folder whose tracking ends while parts of it wait for watches is not "recorded again": the
// waiting parts the watcher lets go end its stop as a folder no longer watched.
TEST_F(ScriptedWatcherTest, AFolderUnwatchedWhilePartsWaitIsToldUntracked)
{
    // docs is unwatched while docs/sub still waits. The later Watched notice for that part must
    // then produce "untracked", not "cleared". The addition under other serves as the flush.
    HandlerRef<RecordingHandler> handler;
    auto conditions = std::make_shared<RecordedConditions>();
    auto watcher = makeWatcher(conditions);
    fs::create_directories(root / "docs");
    fs::create_directories(root / "other");
    using platform::FsChangeKind;
    script.addRootNotices = {{FsChangeKind::WatchLimit, (root / "docs/sub").string(), {}, ENOSPC}};
    ASSERT_EQ(watcher->watchDirectory(wide(root / "docs"), allChanges, handler.get(), true), 0u);
    script.addRootNotices.clear();
    ASSERT_EQ(watcher->watchDirectory(wide(root / "other"), allChanges, handler.get(), true), 0u);
    ASSERT_TRUE(watcher->unwatchDirectory(wide(root / "docs")));
    script.push({FsChangeKind::Watched, (root / "docs/sub").string(), {}});
    script.push({FsChangeKind::Added, (root / "other/after").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "other/after")));
    EXPECT_EQ(conditions->told(), (std::vector<std::wstring> {
                                      L"raised " + wide(root / "docs") + L" " + wide(root / "docs/sub"),
                                      L"untracked " + wide(root / "docs"),
                                  }));
}

TEST_F(ScriptedWatcherTest, InvalidNamesAreLoggedAndNeverDelivered)
{
    HandlerRef<RecordingHandler> handler;
    auto watcher = makeWatcher();
    ASSERT_EQ(watcher->watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    // The name ends in a byte that is not valid UTF-8. It must be logged and dropped, so only the
    // good addition is recorded.
    script.push({platform::FsChangeKind::InvalidName, (root / "bad\xff").string(), {}});
    script.push({platform::FsChangeKind::Added, (root / "good").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "good")));
    EXPECT_EQ(handler->changes().size(), 1u);
    EXPECT_NE(log().find(L"not valid UTF-8"), std::wstring::npos);
}

TEST_F(ScriptedWatcherTest, AFolderChurningInvalidNamesWritesOnlyAFewLines)
{
    HandlerRef<RecordingHandler> handler;
    auto watcher = makeWatcher();
    ASSERT_EQ(watcher->watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    // Fifty invalid names in the root plus one in sub. The expected log is five lines for the root
    // and one for sub.
    for (int i = 0; i < 50; ++i)
        script.push({platform::FsChangeKind::InvalidName, (root / ("bad\xff" + std::to_string(i))).string(), {}});
    script.push({platform::FsChangeKind::InvalidName, (root / "sub/bad\xff").string(), {}});
    script.push({platform::FsChangeKind::Added, (root / "good").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "good")));
    const std::wstring text = log();
    std::size_t lines = 0;
    // The search restarts one past each match, so every occurrence is counted.
    for (std::size_t at = text.find(L"not valid UTF-8: "); at != std::wstring::npos; at = text.find(L"not valid UTF-8: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6u) << "five for the churning folder, one for the other";
}

TEST_F(ScriptedWatcherTest, FailedReadRemovesTheWatchAndTheHandlerCanRestartFromTheCallback)
{
    HandlerRef<RecordingHandler> handler;
    auto watcher = makeWatcher();
    std::atomic<std::uint32_t> restartResult = 1;
    // restartResult starts at 1, so the wait below succeeds only once the restart from inside the
    // callback has returned 0.
    handler->onReadFailed = [&](std::uint32_t, const std::wstring& directory) {
        watcher->unwatchAll();
        restartResult = watcher->watchDirectory(directory, allChanges, handler.get(), true);
    };
    ASSERT_EQ(watcher->watchDirectory(wide(root), allChanges, handler.get(), true), 0u);
    script.push({platform::FsChangeKind::Added, (root / "before").string(), {}});
    // The addition pushed before the failed read must still be delivered, and ahead of the failure
    // line.
    script.failNextRead(EIO);
    ASSERT_TRUE(handler->waitFor(L"started 0 " + wide(root)) && chxtest::waitFor([&] { return restartResult == 0; }));
    EXPECT_TRUE(watcher->isWatched(wide(root)));
    // The restart must have made the watcher build a second fake.
    EXPECT_EQ(script.instances, 2);

    script.push({platform::FsChangeKind::Added, (root / "after").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "after")));
    const auto calls = handler->calls();
    const auto failed = std::find(calls.begin(), calls.end(), L"failed 31 " + wide(root));
    ASSERT_NE(failed, calls.end());
    // The addition from before the failure must be recorded ahead of the failure line.
    EXPECT_LT(std::find(calls.begin(), calls.end(), L"added " + wide(root / "before")), failed);
}

} // namespace

namespace {

// A tracked folder is watched with its subfolders and its parent alone, for the tracked folder's
// own entry. A part of the tracked folder without a watch stops its recording, never the
// parent's; the parent without a watch of its own stops no recording and is told apart.
TEST_F(ScriptedWatcherTest, ATrackedFoldersParentWithoutAWatchStopsNoRecording)
{
    // root is watched with the last argument false, and docs with subfolders while docs and
    // docs/sub wait. Next, root itself waits: it raises "alone" without disturbing docs, whose
    // raise names docs itself. docs clears once both of its parts are watched, and root clears
    // "alone" in the following batch.
    HandlerRef<RecordingHandler> handler;
    auto conditions = std::make_shared<RecordedConditions>();
    auto watcher = makeWatcher(conditions);
    fs::create_directories(root / "docs/sub");
    using platform::FsChangeKind;
    const auto waits = [](const fs::path& path) { return platform::FsChange{FsChangeKind::WatchLimit, path.string(), {}, ENOSPC}; };
    const auto watched = [](const fs::path& path) { return platform::FsChange{FsChangeKind::Watched, path.string(), {}}; };
    ASSERT_EQ(watcher->watchDirectory(wide(root), allChanges, handler.get(), false), 0u);
    script.addRootNotices = {waits(root / "docs"), waits(root / "docs/sub")};
    ASSERT_EQ(watcher->watchDirectory(wide(root / "docs"), allChanges, handler.get(), true), 0u);
    script.addRootNotices.clear();

    script.pushBatch({waits(root), watched(root / "docs"), watched(root / "docs/sub")});
    script.pushBatch({watched(root)});
    script.push({FsChangeKind::Added, (root / "docs/after").string(), {}});
    ASSERT_TRUE(handler->waitFor(L"added " + wide(root / "docs/after")));
    EXPECT_EQ(conditions->told(), (std::vector<std::wstring> {
                                      L"raised " + wide(root / "docs") + L" " + wide(root / "docs"),
                                      L"raised alone " + wide(root),
                                      L"cleared " + wide(root / "docs"),
                                      L"cleared alone " + wide(root),
                                  }));
}

} // namespace
