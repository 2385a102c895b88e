/*
 * Tests GenericChunkDispatcher, which takes events through registerForDispatching, gathers them
 * into chunks over an interval, checks them against the working copy through a GenericEventFilter
 * and reports each surviving event as one call on its sink. Each job gets a FakeSvnAdapter for the
 * working copy and a FakeEventSink whose calls the tests read with the temporary folder's prefix
 * stripped, along with the dispatcher's last serial. Events reach the job either directly or
 * through a GlobalPreDispatcher, as a drive watcher passes them on. Because dispatching runs in
 * the background, results are awaited with waitFor rather than read right after sending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "EventFactory.h"
#include "EventText.h"
#include "FakeEventSink.h"
#include "FakeSvnAdapter.h"
#include "../zbcommon/ProcessLog.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "watchpost/GenericChunkDispatcher.h"
#include "watchpost/GenericEventFilter.h"
#include "watchpost/GlobalPreDispatcher.h"
#include "watchpost/NullDispatcher.h"

using namespace std::chrono_literals;
using chxtest::waitFor;

namespace {

namespace fs = std::filesystem;

// Short names for the event types, so the send calls line up.
constexpr auto C = FSEvent::CHANGED;
constexpr auto D = FSEvent::DELETED;
constexpr auto N = FSEvent::CREATED;
constexpr auto R = FSEvent::RENAMED;

// A job dispatcher whose sink and working copy are fakes; paths are relative to a temporary
// folder, and "w" is the job's folder.
class GenericChunkDispatcherTest : public ::testing::Test {
protected:
    // The prefix ends in a slash so that at() can prepend it and withoutPrefix can strip it from
    // the sink's lines; "w" is created so the job's folder exists on disk.
    GenericChunkDispatcherTest()
    {
        root = environment.tempDir();
        prefix = root.wstring() + L"/";
        fs::create_directories(root / "w");
    }

    struct Job {
        chxtest::FakeEventSink sink;
        // Taken from the unique_ptr before ownership moves into the GenericEventFilter, so tests
        // can still mark paths as versioned.
        chxtest::FakeSvnAdapter* workingCopy;
        std::unique_ptr<GenericChunkDispatcher> dispatcher;
    };

    // The GenericChunkDispatcher constructor takes interval, maxDelay, retryDelay in that order,
    // unlike this function's parameters. The dispatcher gets its own FakeEventSink made from
    // job.sink, and the tests read the calls through job.sink.
    Job makeJob(const std::wstring& folder, bool paused = false,
                std::chrono::milliseconds interval = 50ms, std::chrono::milliseconds retryDelay = 100ms,
                std::chrono::milliseconds maxDelay = AbstractChunkDispatcher::DEFAULT_MAX_DELAY)
    {
        auto workingCopy = std::make_unique<chxtest::FakeSvnAdapter>();
        Job job{chxtest::FakeEventSink(), workingCopy.get(), nullptr};
        job.dispatcher = std::make_unique<GenericChunkDispatcher>(
            trackingJob(folder, paused), std::make_unique<chxtest::FakeEventSink>(job.sink),
            std::make_unique<GenericEventFilter>(std::move(workingCopy)), interval, maxDelay, retryDelay);
        return job;
    }

    // Used both to create a dispatcher and to hand it a changed job through updateJob, so pausing
    // and resuming build the same job with only the paused flag different.
    TrackingJob trackingJob(const std::wstring& folder, bool paused)
    {
        TrackingJob job(1);
        job.setPath(FileLocation(prefix + folder));
        job.getOptions().getFilterList().setTrackRecursively(true);
        if (paused) {
            job.setPaused();
        }
        return job;
    }

    // Files are written to disk because the filter drops events whose item is not there, as the
    // vanished.txt case below shows.
    void file(const char* path) { chxtest::TestEnvironment::writeFile(root / path, "content"); }
    std::wstring at(const std::wstring& path) { return prefix + path; }

    // Goes straight to the job stage, with NullDispatcher's instance as the second argument; the
    // drive-stage tests pass the job dispatcher in that place. An empty new path stays empty
    // instead of becoming the bare prefix.
    void send(IEventDispatcher& to, FSEvent::EventType type, int serial, const std::wstring& path,
              const std::wstring& newPath = L"")
    {
        to.registerForDispatching(
            chxtest::makeEvent(type, serial, at(path), newPath.empty() ? L"" : at(newPath)),
            NullDispatcher::instance());
    }

    std::vector<std::string> calls(const chxtest::FakeEventSink& sink)
    {
        std::vector<std::string> lines;
        for (const std::string& call : sink.calls()) {
            lines.push_back(chxtest::withoutPrefix(call, prefix));
        }
        return lines;
    }

    chxtest::TestEnvironment environment;
    fs::path root;
    std::wstring prefix;
};

TEST_F(GenericChunkDispatcherTest, EachSurvivingEventMakesItsOwnCall)
{
    // One chunk, sorted by serial: an interval a loaded machine's stall between two sends
    // cannot outlast.
    Job job = makeJob(L"w", false, 1s);
    for (const char* path : {"w/changed.txt", "w/created.txt", "w/b.txt", "w/c.txt"}) {
        file(path);
    }
    for (const wchar_t* path : {L"w/changed.txt", L"w/deleted.txt", L"w/a.txt"}) {
        job.workingCopy->addVersioned(at(path));
    }
    // Old name new.txt is not versioned but c.txt is on disk, so this rename comes out as a
    // creation of c.txt marked fromRename; the rename a.txt to b.txt stays a rename because a.txt
    // is versioned.
    send(*job.dispatcher, R, 5, L"w/new.txt", L"w/c.txt");
    send(*job.dispatcher, C, 1, L"w/changed.txt");
    send(*job.dispatcher, D, 2, L"w/deleted.txt");
    send(*job.dispatcher, N, 3, L"w/created.txt");
    send(*job.dispatcher, R, 4, L"w/a.txt", L"w/b.txt");

    // Sent in the order 5, 1, 2, 3, 4 but expected in serial order, and the sink lists a rename's
    // new path first.
    ASSERT_TRUE(waitFor([&] { return job.sink.count() == 5; }));
    EXPECT_EQ(calls(job.sink),
              (std::vector<std::string>{"changed w/changed.txt", "deleted w/deleted.txt",
                                        "created w/created.txt", "renamed w/b.txt w/a.txt",
                                        "created w/c.txt fromRename"}));
    EXPECT_TRUE(waitFor([&] { return job.dispatcher->getLastSerial() == 5; })) // set after the last call
        << job.dispatcher->getLastSerial();
}

TEST_F(GenericChunkDispatcherTest, PausedJobHearsOnlyOfItsOwnFolderUntilResumed)
{
    Job job = makeJob(L"w", /*paused=*/true);
    file("w/a.txt");
    job.workingCopy->addVersioned(at(L"w/a.txt"));
    job.workingCopy->addVersioned(at(L"w"));
    // The change inside the paused job is dropped, while the deletion of the job's own folder
    // still gets through.
    send(*job.dispatcher, C, 1, L"w/a.txt");
    send(*job.dispatcher, D, 2, L"w");
    ASSERT_TRUE(waitFor([&] { return job.sink.count() == 1; }));
    EXPECT_EQ(calls(job.sink), (std::vector<std::string>{"deleted w"}));

    // Resuming is done by handing over the same job with paused false.
    job.dispatcher->updateJob(trackingJob(L"w", /*paused=*/false));
    send(*job.dispatcher, C, 3, L"w/a.txt");
    ASSERT_TRUE(waitFor([&] { return job.sink.count() == 2; }));
    EXPECT_EQ(calls(job.sink).back(), "changed w/a.txt");
    EXPECT_TRUE(waitFor([&] { return job.dispatcher->getLastSerial() == 3; })) // set after the last call
        << job.dispatcher->getLastSerial();
}

TEST_F(GenericChunkDispatcherTest, ChunkThatEndsEmptyMakesNoCallAndKeepsTheSerial)
{
    Job job = makeJob(L"w");
    file("w/~lock.tmp");
    send(*job.dispatcher, N, 1, L"w/~lock.tmp"); // dropped by the options at registration
    // vanished.txt was never written to disk and never-versioned.txt was never marked versioned,
    // so the filter drops both and the chunk ends empty.
    send(*job.dispatcher, C, 2, L"w/vanished.txt");
    send(*job.dispatcher, D, 3, L"w/never-versioned.txt");
    std::this_thread::sleep_for(400ms); // several intervals: the chunk has been dispatched
    EXPECT_EQ(job.sink.count(), 0u);
    // With no call made, the last serial stays 0 and only moves on to 4 with the next reported
    // event, skipping 1 to 3.
    EXPECT_EQ(job.dispatcher->getLastSerial(), 0);

    file("w/later.txt");
    send(*job.dispatcher, N, 4, L"w/later.txt");
    ASSERT_TRUE(waitFor([&] { return job.sink.count() == 1; }));
    EXPECT_TRUE(waitFor([&] { return job.dispatcher->getLastSerial() == 4; })) // set after the last call
        << job.dispatcher->getLastSerial();
}

// A report that fails is not repeated as it was (the item may have changed since), but it is an
// ERROR, and the job is asked to catch up (a change of its folder) until the core server takes it.
TEST_F(GenericChunkDispatcherTest, FailedReportsAreErrorsAndTheJobCatchesUpOnceTheServerAnswers)
{
    chxtest::ProcessLog log(environment);
    Job job = makeJob(L"w");
    // The folder is versioned so the catch-up, a change of w itself, reaches the sink as "changed
    // w".
    job.workingCopy->addVersioned(at(L"w"));
    job.sink.failEveryCall(true);
    for (const char* path : {"w/1.txt", "w/2.txt", "w/3.txt", "w/4.txt"}) {
        file(path);
    }
    send(*job.dispatcher, N, 1, L"w/1.txt");
    send(*job.dispatcher, N, 2, L"w/2.txt");
    // Two failed reports plus at least two catch-up calls: the catch-up is repeated while the sink
    // keeps failing.
    ASSERT_TRUE(waitFor([&] { return job.sink.count() >= 4; })) << "the catch-up is asked for again";
    EXPECT_TRUE(log.contains(L"ERROR GenericChunkDispatcher::dispatchQueue Could not report event-type 2 file '" +
                             at(L"w/1.txt") + L"' to the core server (core server cannot be reached); " +
                             L"the job is brought up to date once the core server answers"));

    job.sink.failEveryCall(false);
    // Calls made before this point belong to the failing phase; the slices below split the sink's
    // calls here.
    const std::size_t failed = job.sink.count();
    send(*job.dispatcher, N, 4, L"w/4.txt");
    const auto callsSinceRecovery = [&] {
        const auto made = calls(job.sink);
        return std::vector<std::string>(made.begin() + static_cast<std::ptrdiff_t>(failed), made.end());
    };
    ASSERT_TRUE(waitFor([&] {
        const auto since = callsSinceRecovery();
        return std::count(since.begin(), since.end(), "created w/4.txt") == 1
               && std::count(since.begin(), since.end(), "changed w") >= 1;
    }));
    const auto made = calls(job.sink);
    const std::vector<std::string> whileFailing(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(failed));
    EXPECT_EQ(std::count(whileFailing.begin(), whileFailing.end(), "created w/1.txt"), 1);
    EXPECT_EQ(std::count(whileFailing.begin(), whileFailing.end(), "created w/2.txt"), 1);
    // Each failed report appears once, not retried, while the catch-up appeared at least twice.
    EXPECT_GE(std::count(whileFailing.begin(), whileFailing.end(), "changed w"), 2);
    std::this_thread::sleep_for(300ms); // several retry delays
    const auto since = callsSinceRecovery();
    EXPECT_LE(std::count(since.begin(), since.end(), "changed w"), 2) << "the catch-up is not asked for again once taken";
    // Since recovery, only the new creation and the catch-up calls were made.
    EXPECT_EQ(since.size(), static_cast<std::size_t>(1 + std::count(since.begin(), since.end(), "changed w")));
}

// A burst's chunk is asked about and reported in parts; every event still makes its one call,
// in order, and a failure in the middle stops nothing: the reports after it are made, and the
// job is asked to catch up afterwards.
TEST_F(GenericChunkDispatcherTest, ChunkOfABurstIsReportedWholeInOrder)
{
    // Sending the burst takes longer than a chunk's usual bound on a slow (sanitized, loaded)
    // machine; the burst must stay one chunk.
    Job job = makeJob(L"w", false, 1s, 100ms, 10min);
    job.workingCopy->addVersioned(at(L"w"));
    // For example i = 2001 gives folder w/0/ (2001 % 3 = 0) and kind 1 (2001 % 4 = 1), a creation
    // of w/0/f2001.txt, which is the call made to fail.
    const int events = 5000; // more reports than go in one go, more paths than are asked in one go
    job.sink.failCall("created " + chxtest::narrow(prefix) + "w/0/f2001.txt");
    std::vector<std::string> expected;
    for (int i = 0; i < events; ++i) {
        // The four kinds cycle with i % 4: a change of a versioned file, a creation of an
        // unversioned file, a rename of a versioned oN.txt to rN.txt, and a deletion of a
        // versioned file; i = 6 renames w/0/o6.txt to w/0/r6.txt.
        const std::wstring folder = L"w/" + std::to_wstring(i % 3) + L"/";
        const std::wstring number = std::to_wstring(i);
        fs::create_directories(root / fs::path(folder));
        const std::wstring path = folder + (i % 4 == 2 ? L"r" : L"f") + number + L".txt";
        // Deleted paths are not written, so their deletions survive the filter as deletions.
        if (i % 4 != 3) {
            chxtest::TestEnvironment::writeFile(root / fs::path(path), "content");
        }
        switch (i % 4) {
        case 0:
            job.workingCopy->addVersioned(at(path));
            send(*job.dispatcher, C, i + 1, path);
            expected.push_back("changed " + chxtest::narrow(path));
            break;
        case 1:
            send(*job.dispatcher, N, i + 1, path);
            expected.push_back("created " + chxtest::narrow(path));
            break;
        case 2: {
            const std::wstring old = folder + L"o" + number + L".txt";
            job.workingCopy->addVersioned(at(old));
            send(*job.dispatcher, R, i + 1, old, path);
            expected.push_back("renamed " + chxtest::narrow(path) + " " + chxtest::narrow(old));
            break;
        }
        default:
            job.workingCopy->addVersioned(at(path));
            send(*job.dispatcher, D, i + 1, path);
            expected.push_back("deleted " + chxtest::narrow(path));
            break;
        }
    }
    // One call more than the expected list, the catch-up after the failed creation; 60 s allows
    // for 5000 reports on a slow machine.
    ASSERT_TRUE(waitFor([&] { return job.sink.count() > expected.size(); }, 60s)) << "and the catch-up request";
    std::vector<std::string> reported = calls(job.sink);
    // The failed creation still appears in its place, so a failure in the middle neither reorders
    // nor drops the reports after it.
    EXPECT_EQ(reported[expected.size()], "changed w");
    reported.resize(expected.size());
    EXPECT_EQ(reported, expected);
    EXPECT_TRUE(waitFor([&] { return job.dispatcher->getLastSerial() == events; })) // set after the last call
        << job.dispatcher->getLastSerial();
}

TEST_F(GenericChunkDispatcherTest, RemovingAJobDuringALongChunkEndsAfterTheEventInHand)
{
    Job job = makeJob(L"w");
    // At 50 ms a call, 40 reports take about 2 s, so the reset falls in the middle of the chunk.
    job.sink.delayEveryCall(50ms);
    for (int i = 0; i < 40; ++i) {
        const std::string path = "w/f" + std::to_string(i) + ".txt";
        file(path.c_str());
        send(*job.dispatcher, N, i + 1, std::wstring(path.begin(), path.end()));
    }
    ASSERT_TRUE(waitFor([&] { return job.sink.count() >= 1; }));
    // Destroying the dispatcher must wait out the call in progress and drop the rest; the sink is
    // read only after reset returns.
    job.dispatcher.reset(); // what the drive watcher does when the job is removed

    const std::size_t reported = job.sink.count();
    EXPECT_LT(reported, 40u) << "the rest of the chunk is dropped with the job";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(job.sink.count(), reported) << "nothing is reported after the removal";
}

TEST_F(GenericChunkDispatcherTest, PauseAndResumeWhileEventsArriveFromTwoThreads)
{
    Job job = makeJob(L"w", false, 5ms);
    file("w/a.txt");
    std::atomic<bool> done{false};
    auto registerLoop = [&](int first) {
        // Both threads register for the same path at once, with serials 1 to 300 and 1001 to 1300,
        // while the server thread below alternates paused and resumed on every updateJob.
        for (int i = 0; i < 300; ++i) {
            send(*job.dispatcher, N, first + i, L"w/a.txt");
        }
    };
    std::thread notification(registerLoop, 1);
    std::thread preDispatcher(registerLoop, 1001);
    std::thread server([&] {
        for (int i = 0; !done; ++i) {
            job.dispatcher->updateJob(trackingJob(L"w", i % 2 == 0));
        }
    });
    notification.join();
    preDispatcher.join();
    done = true;
    server.join();
    // Only after the threads are done is the job left resumed, so the final event must be
    // reported; nothing is checked about the events sent while it was toggled.
    job.dispatcher->updateJob(trackingJob(L"w", false));
    file("w/final.txt");
    send(*job.dispatcher, N, 5000, L"w/final.txt");
    ASSERT_TRUE(waitFor([&] { return job.dispatcher->getLastSerial() == 5000; }));
    EXPECT_EQ(calls(job.sink).back(), "created w/final.txt");
}

// The two stages together, as a drive watcher drives them.
TEST_F(GenericChunkDispatcherTest, FileMovedBetweenTwoTrackedFolders)
{
    fs::create_directories(root / "v");
    Job first = makeJob(L"w");
    Job second = makeJob(L"v");
    GlobalPreDispatcher drive(1h);
    // report.doc is versioned in w but not on disk, so the first job reports a deletion; in v it
    // is on disk but unversioned, so the second reports a creation.
    first.workingCopy->addVersioned(at(L"w/report.doc"));
    file("v/report.doc");

    drive.registerForDispatching(chxtest::deleted(1, at(L"w/report.doc")), *first.dispatcher);
    drive.registerForDispatching(chxtest::created(2, at(L"v/report.doc")), *second.dispatcher);

    ASSERT_TRUE(waitFor([&] { return first.sink.count() == 1 && second.sink.count() == 1; }));
    EXPECT_EQ(calls(first.sink), (std::vector<std::string>{"deleted w/report.doc"}));
    EXPECT_EQ(calls(second.sink), (std::vector<std::string>{"created v/report.doc"}));
}

// An item that leaves its path and comes back within a moment (moved out and in again, renamed
// there and back, replaced under another name) reaches the core server as what it is now: a
// folder as created, so that the core server compares all it holds with what it recorded (it
// may have lost items meanwhile); a file as changed.
TEST_F(GenericChunkDispatcherTest, AnItemThatWentAwayAndCameBackIsReportedAsItIsNow)
{
    struct Case {
        const char* situation;
        std::vector<std::pair<FSEvent::EventType, std::vector<std::wstring>>> events;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"folder moved out and in again", {{D, {L"w/Dir"}}, {N, {L"w/Dir"}}, {N, {L"w/Dir/other.txt"}}},
         "created w/Dir"},
        {"folder renamed there and back", {{R, {L"w/Dir", L"w/Dir2"}}, {D, {L"w/Dir2/keep.txt"}}, {R, {L"w/Dir2", L"w/Dir"}}},
         "created w/Dir"},
        {"folder moved into a subfolder and back",
         {{D, {L"w/Dir"}}, {N, {L"w/sub/Dir"}}, {D, {L"w/sub/Dir/keep.txt"}}, {D, {L"w/sub/Dir"}}, {N, {L"w/Dir"}}},
         "created w/Dir"},
        {"folder renamed away, a new one takes the name, the old one deleted",
         {{R, {L"w/Dir", L"w/Dir.old"}}, {D, {L"w/Dir.old/keep.txt"}}, {N, {L"w/Dir"}}, {D, {L"w/Dir.old"}}},
         "created w/Dir"},
        {"file moved out and in again", {{D, {L"w/f.txt"}}, {N, {L"w/f.txt"}}}, "changed w/f.txt"},
    };
    fs::create_directories(root / "w/sub");
    file("w/Dir/other.txt");
    file("w/f.txt");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.situation);
        // One chunk: an interval a loaded machine's stall between two sends cannot outlast.
        Job job = makeJob(L"w", false, 1s);
        // keep.txt is marked versioned but never written, so it stands for an item lost from Dir;
        // other.txt and f.txt are on disk.
        for (const wchar_t* path : {L"w/Dir", L"w/Dir/keep.txt", L"w/Dir/other.txt", L"w/f.txt"})
            job.workingCopy->addVersioned(at(path));
        GlobalPreDispatcher drive(50ms);
        int serial = 0;
        for (const auto& [type, paths] : each.events) {
            // A second path, when given, is the rename's new name.
            const FSEvent event = chxtest::makeEvent(type, ++serial, at(paths.at(0)), paths.size() > 1 ? at(paths.at(1)) : L"");
            drive.registerForDispatching(event, *job.dispatcher);
        }
        // Only checks that the expected call is among those made; other calls may come with it.
        EXPECT_TRUE(waitFor([&] {
            const auto made = calls(job.sink);
            return std::find(made.begin(), made.end(), each.expected) != made.end();
        })) << ::testing::PrintToString(calls(job.sink));
    }
}

TEST_F(GenericChunkDispatcherTest, SafeSaveIsReportedAsChange)
{
    // An editor writes a temporary file, deletes the original and renames the temporary file
    // over it: the document is there at the end, with new content.
    Job job = makeJob(L"w", false, 300ms);
    // report.tmp is never written to disk; only report.doc is, and it is versioned, so the four
    // events end as one change of it.
    GlobalPreDispatcher drive(100ms);
    job.workingCopy->addVersioned(at(L"w/report.doc"));
    file("w/report.doc");

    drive.registerForDispatching(chxtest::created(1, at(L"w/report.tmp")), *job.dispatcher);
    drive.registerForDispatching(chxtest::changed(2, at(L"w/report.tmp")), *job.dispatcher);
    drive.registerForDispatching(chxtest::deleted(3, at(L"w/report.doc")), *job.dispatcher);
    drive.registerForDispatching(chxtest::renamed(4, at(L"w/report.tmp"), at(L"w/report.doc")),
                                 *job.dispatcher);

    // Waiting for serial 4 first means the whole chunk is dispatched before the sink's calls are
    // compared as the complete list.
    ASSERT_TRUE(waitFor([&] { return job.dispatcher->getLastSerial() == 4; }));
    EXPECT_EQ(calls(job.sink), (std::vector<std::string>{"changed w/report.doc"}));
}

TEST_F(GenericChunkDispatcherTest, StagesWriteTheirEventLines)
{
    chxtest::ProcessLog log(environment);
    Job job = makeJob(L"w");
    GlobalPreDispatcher drive(1h);
    file("w/a.txt");
    file("w/~a.tmp");
    job.workingCopy->addVersioned(at(L"w/a.txt"));

    drive.registerForDispatching(chxtest::changed(1, at(L"w/a.txt")), *job.dispatcher);
    // app.log is never written, and ~a.tmp is dropped, so only the change of a.txt reaches the
    // sink.
    drive.registerForDispatching(chxtest::changed(2, at(L"w/app.log")), *job.dispatcher);
    drive.registerForDispatching(chxtest::created(3, at(L"w/~a.tmp")), *job.dispatcher);
    ASSERT_TRUE(waitFor([&] { return job.sink.count() == 1; }));

    const std::wstring a = at(L"w/a.txt");
    // RAW lines come from the drive stage, FINAL lines from the job stage and its chunk filter.
    const std::vector<std::wstring> expectedLines = {
             L"EVENT RAW GlobalPreDispatcher::registerForDispatching Serial 1 event-type 0 file '" + a +
                 L"' newfile ''",
             L"EVENT FINAL GenericChunkDispatcher::registerForDispatching Registered for dispatching: 0 "
             L"file '" + a + L"' newfile ''",
             std::wstring(L"EVENT FINAL GenericChunkDispatcher::registerForDispatching Registered for "
                          L"dispatching: 4 file '' newfile ''"),
             std::wstring(L"EVENT FINAL GenericChunkDispatcher::dispatchQueue Filter and dispatch..."),
             L"EVENT FINAL EventChunkFilter::filterEventChunk serial 1 event-type 0 file '" + a +
                 L"' newfile ''",
             L"EVENT FINAL GenericChunkDispatcher::dispatchQueue Dispatching: event-type 0 file '" + a +
                 L"' newfile ''",
    };
    for (const std::wstring& line : expectedLines) {
        EXPECT_TRUE(log.contains(line)) << chxtest::narrow(line);
    }
    // No line anywhere may name serial 2, the change of app.log, at either stage.
    for (const std::wstring& line : log.lines()) {
        EXPECT_EQ(line.find(L"Serial 2 "), std::wstring::npos) << "log file events are not logged";
    }
}

} // namespace
