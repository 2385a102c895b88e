/*
 * Tests the wrapper that accepts directory-change callbacks on any thread and replays them, in
 * order, to the wrapped handler on a shared notification thread. It also tests how that thread
 * starts and ends with the wrappers. RecordingHandler records each call as a line of text together
 * with the thread it ran on. A table of cases drives passesFilter directly with hand-built
 * DelayedNotification records.
 */
#include "watchpost/CDelayedDirectoryChangeHandler.h"

#include "RecordingHandler.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using chxtest::HandlerRef;
using chxtest::RecordingHandler;
using Flags = CDelayedDirectoryChangeHandler;

// The checks run after the wrapper is destroyed and expect every queued call delivered by then.
// The path outside the basic plane checks that wide strings arrive unchanged.
TEST(CDelayedDirectoryChangeHandler, CallbacksFromAWorkerArriveInOrderOnTheNotificationThread)
{
    HandlerRef<RecordingHandler> real;
    {
        CDelayedDirectoryChangeHandler wrapper(real.get(), false, L"", L"", 1);
        std::thread worker([&] {
            wrapper.fileAdded(L"/d/a");
            wrapper.fileRenamed(L"/d/a", L"/d/b");
            wrapper.fileModified(L"/d/\u00e9t\u00e9 \u65e5\U0001F600");
            wrapper.fileRemoved(L"/d/b");
            wrapper.watchStopped(L"/d");
        });
        worker.join();
    }
    EXPECT_EQ(real->calls(), (std::vector<std::wstring>{L"added /d/a", L"renamed /d/a -> /d/b",
                                                       L"modified /d/\u00e9t\u00e9 \u65e5\U0001F600", L"removed /d/b",
                                                       L"stopped /d"}));
    EXPECT_TRUE(real->allOnNotificationThread());
}

TEST(CDelayedDirectoryChangeHandler, FilterStepFollowsFlagsPatternsAndTheHandlersAnswer)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        const wchar_t* include;
        const wchar_t* exclude;
        std::uint32_t type;
        const wchar_t* path;
        const wchar_t* newPath;
        bool handlerAccepts;
        bool passes;
    };
    // In each row, handlerAccepts is the wrapped handler's answer when asked, and passes is the
    // expected result of passesFilter for those flags, patterns, type and paths.
    const Case cases[] = {
        {"handler decides with flags 1", 1, L"", L"", 1, L"/d/a.txt", L"", true, true},
        {"handler refuses with flags 1", 1, L"", L"", 1, L"/d/a.txt", L"", false, false},
        {"read failures always pass", 1, L"", L"", 5, L"/d", L"", false, true},
        {"starts always pass", 1, L"", L"", 6, L"/d", L"", false, true},
        {"stops always pass", 1, L"", L"", 7, L"/d", L"", false, true},
        {"file name matches regardless of case", 0x08 | 0x20, L"*.txt", L"", 1, L"/d/a.TXT", L"", false, true},
        {"only the file name counts", 0x08 | 0x20, L"*.txt", L"", 1, L"/d.txt/b.doc", L"", false, false},
        {"rename with only the old path excluded", 0x08 | 0x20, L"", L"*.tmp", 4, L"/d/a.tmp", L"/d/a.txt", false, true},
        {"rename with both paths excluded", 0x08 | 0x20, L"", L"*.tmp", 4, L"/d/a.tmp", L"/d/b.tmp", false, false},
        {"patterns split at semicolons", 0x08 | 0x20, L"*.doc;;*.txt", L"", 1, L"/d/a.txt", L"", false, true},
        {"partial path after the watched folder", 0x04 | 0x20, L"sub/*", L"", 1, L"/d/sub/a", L"", false, true},
        {"partial path does not see the folder", 0x04 | 0x20, L"d/*", L"", 1, L"/d/sub/a", L"", false, false},
        {"handler asked first refuses", 0x10, L"*", L"", 1, L"/d/a", L"", false, false},
        {"handler asked first, patterns pass", 0x10 | 0x08, L"a", L"", 1, L"/d/a", L"", true, true},
        {"patterns pass, handler asked last", 0x08, L"a", L"", 1, L"/d/a", L"", false, false},
        {"no patterns and no handler", 0x01 | 0x20, L"", L"", 1, L"/d/a", L"", false, true},
    };
    for (const auto& c : cases) {
        HandlerRef<RecordingHandler> real;
        real->accept = [&](std::uint32_t, const std::wstring&, const std::wstring&) { return c.handlerAccepts; };
        CDelayedDirectoryChangeHandler wrapper(real.get(), false, c.include, c.exclude, c.flags);
        wrapper.setPartialPathOffset(L"/d");
        DelayedNotification record;
        record.handler = &wrapper;
        record.type = c.type;
        record.partialPathOffset = (c.flags & Flags::FILTERS_CHECK_PARTIAL_PATH) ? 3 : 0;
        EXPECT_EQ(wrapper.passesFilter(record, c.path, c.newPath), c.passes) << c.name;
    }
}

// watchStopped returns only after the handler ran it, so the calls are checked at once, with no
// wait.
TEST(CDelayedDirectoryChangeHandler, WatchStoppedReturnsAfterTheHandlerRan)
{
    HandlerRef<RecordingHandler> real;
    CDelayedDirectoryChangeHandler wrapper(real.get(), false, L"", L"", 1);
    wrapper.fileAdded(L"/d/a");
    wrapper.watchStopped(L"/d");
    EXPECT_EQ(real->calls(), (std::vector<std::wstring>{L"added /d/a", L"stopped /d"}));
}

// With the two extra flag bits, neither the start nor the stop notice reaches the handler; only
// the addition does.
TEST(CDelayedDirectoryChangeHandler, StartAndStopNoticesCanBeSwitchedOff)
{
    HandlerRef<RecordingHandler> real;
    CDelayedDirectoryChangeHandler wrapper(real.get(), false, L"", L"", 1 | 0x40 | 0x80);
    wrapper.watchStarted(0, L"/d");
    wrapper.fileAdded(L"/d/a");
    wrapper.watchStopped(L"/d");
    EXPECT_EQ(real->calls(), (std::vector<std::wstring>{L"added /d/a"}));
}

// The thread must end with the last wrapper, start again with a new one and then deliver.
TEST(CDelayedNotificationThread, EndsWithTheLastWrapperAndStartsAgainWithTheNext)
{
    HandlerRef<RecordingHandler> real;
    {
        CDelayedDirectoryChangeHandler wrapper(real.get(), false, L"", L"", 1);
        EXPECT_TRUE(CDelayedNotificationThread::isRunning());
    }
    EXPECT_FALSE(CDelayedNotificationThread::isRunning());
    CDelayedDirectoryChangeHandler again(real.get(), false, L"", L"", 1);
    EXPECT_TRUE(CDelayedNotificationThread::isRunning());
    again.watchStopped(L"/d");
    EXPECT_TRUE(real->has(L"stopped /d"));
}

// The last wrapper is destroyed inside a task running on the notification thread itself. Ending
// the thread there must not join it from within. The wrapper created in the same task must leave
// the thread running for its own delivery.
TEST(CDelayedNotificationThread, LastWrapperDeletedOnTheNotificationThreadNeverJoinsItself)
{
    HandlerRef<RecordingHandler> real;
    auto first = std::make_unique<CDelayedDirectoryChangeHandler>(real.get(), false, L"", L"", 1);
    std::unique_ptr<CDelayedDirectoryChangeHandler> second;
    // As a handler that restarts its watch does: the last wrapper goes, a new one comes, both
    // from inside a delivery.
    first->postTask([&] {
        first.reset();
        second = std::make_unique<CDelayedDirectoryChangeHandler>(real.get(), false, L"", L"", 1);
        second->fileAdded(L"/d/after");
    });
    ASSERT_TRUE(real->waitFor(L"added /d/after"));
    EXPECT_TRUE(CDelayedNotificationThread::isRunning());
    second.reset();
    EXPECT_FALSE(CDelayedNotificationThread::isRunning());
}

} // namespace
