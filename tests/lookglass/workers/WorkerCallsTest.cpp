// The slow core-server calls that run on a worker while the main thread keeps handling events,
// against the fake core server on the private bus.
#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "lookglass/calls/GUIRepositoryBrowserDelegate.h"
#include "lookglass/calls/GUISystemAdminDelegate.h"
#include "lookglass/calls/GUITrackingJobManagerDelegate.h"
#include "lookglass/calls/ProcessingIndicator.h"
#include "lookglass/calls/StatusBarBusyIndicator.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using chxtest::FakeValue;
using namespace std::chrono_literals;

// The failure code the fake server returns for calls set to fail.
constexpr platform::HRESULT CALL_FAILURE = platform::hresult(0x80070005);

// One revision as the core server lists it, with its entries already coded as
// "path<>path<>action".
FakeValue wireRevision(int number, std::int64_t date, const std::string& entries)
{
    return FakeValue::list({number, date, 0, "ann", "1:modified", "", entries});
}

// Notes what the busy indicator was told, in order.
class RecordingIndicator : public ProcessingIndicator {
public:
    std::vector<std::string> calls;
    void startProcessing() override { calls.push_back("start"); }
    void stopProcessing() override { calls.push_back("stop"); }
};

class WorkerCallsTest : public ::testing::Test {
protected:
    // Each test records through this indicator, and it is removed again afterwards.
    WorkerCallsTest() { setProcessingIndicator(&indicator); }
    ~WorkerCallsTest() override { setProcessingIndicator(nullptr); }

    // Runs `during` every 20 ms on the main thread while the delegate's call runs.
    template <typename Call>
    int tickWhile(Call call, const std::function<void()>& during = {})
    {
        // Counts 20 ms ticks during call(). Ticks happen only if the call handles events while it
        // waits, so a count above 0 shows the main thread kept going.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (during)
                during();
        });
        // The timer starts before the call, so its first tick comes 20 ms into it.
        timer.start();
        call();
        return ticks;
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    RecordingIndicator indicator;
};

TEST_F(WorkerCallsTest, WithTheCoreServerStoppedEveryCallGivesItsPreset)
{
    // No fake server runs in this test, so every call fails and returns its preset: code 1, an
    // empty message, untouched outputs, false.
    GUISystemAdminDelegate admin;
    const ErrorData moved = admin.migrateRepository(FileLocation(L"/mnt/new"));
    EXPECT_EQ(moved.code, 1);
    EXPECT_EQ(moved.message, L"");

    GUITrackingJobManagerDelegate jobs;
    int newId = 41;
    const ErrorData created = jobs.createTrackingJob(FileLocation(L"/docs"), TrackingOptions(), newId);
    EXPECT_EQ(created.code, 1);
    EXPECT_EQ(created.message, L"");
    // newId keeps the caller's 41 when the call fails.
    EXPECT_EQ(newId, 41);
    EXPECT_EQ(jobs.setTrackingOptions(TrackingJob(3)).code, 1);
    EXPECT_FALSE(jobs.restoreTrackingJob(TrackingJob(3)));
    EXPECT_FALSE(jobs.stopDeleteTrackingJob(3));
    // resumeTrackingJob has no result; it only has to return.
    jobs.resumeTrackingJob(3);

    GUIRepositoryBrowserDelegate browser;
    std::vector<RevisionInfo> revisions;
    EXPECT_FALSE(browser.getAllDirectoryRevisions(TrackedObjectRecord(L"/docs"), revisions));
    EXPECT_TRUE(revisions.empty());
    DirectoryTagMap tags;
    EXPECT_FALSE(browser.getAllDirectoryTags(TrackedObjectRecord(L"/docs"), tags));

    // Eight calls, each starting and stopping the indicator once. The strict start/stop
    // alternation shows that no call overlapped another.
    EXPECT_EQ(indicator.calls.size(), 16u);
    for (std::size_t i = 0; i < indicator.calls.size(); ++i)
        EXPECT_EQ(indicator.calls[i], i % 2 == 0 ? "start" : "stop");
}

TEST_F(WorkerCallsTest, EachCallStartsFromItsOwnPreset)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    GUITrackingJobManagerDelegate jobs;
    // The answer is the new id followed by an error pair of message and code; code 0 reads as
    // success.
    core.answer("createTrackingJob", {12, FakeValue::list({"", 0})});
    int newId = 0;
    EXPECT_EQ(jobs.createTrackingJob(FileLocation(L"/docs"), TrackingOptions(), newId).code, 0);
    EXPECT_EQ(newId, 12);

    // A refusal: the message and code 5 come back in the ErrorData.
    core.answer("createTrackingJob", {0, FakeValue::list({"Folder is already tracked", 5})});
    int refusedId = 3;
    const ErrorData refused = jobs.createTrackingJob(FileLocation(L"/docs"), TrackingOptions(), refusedId);
    EXPECT_EQ(refused.code, 5);
    EXPECT_EQ(refused.message, L"Folder is already tracked");

    // A failure after the refusal gives code 1 and an empty message, not the refusal's, and leaves
    // failedId as it was given.
    core.fail("createTrackingJob", CALL_FAILURE);
    int failedId = 7;
    const ErrorData failed = jobs.createTrackingJob(FileLocation(L"/docs"), TrackingOptions(), failedId);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.message, L"");
    EXPECT_EQ(failedId, 7);

    core.answer("stopDeleteTrackingJob", {1, FakeValue::list({"", 0})});
    EXPECT_TRUE(jobs.stopDeleteTrackingJob(12));
    // On a false result the message comes out through the optional ErrorData pointer.
    core.answer("stopDeleteTrackingJob", {0, FakeValue::list({"The history of /docs could not be removed: disk full", 1})});
    ErrorData why;
    EXPECT_FALSE(jobs.stopDeleteTrackingJob(12, &why));
    EXPECT_EQ(why.message, L"The history of /docs could not be removed: disk full");
    // The failure overwrites `why` with the preset, clearing the earlier message.
    core.fail("stopDeleteTrackingJob", CALL_FAILURE);
    EXPECT_FALSE(jobs.stopDeleteTrackingJob(12, &why));
    EXPECT_EQ(why.code, 1);
    EXPECT_EQ(why.message, L"");
    ASSERT_EQ(core.callsOf("stopDeleteTrackingJob").size(), 3u);
    // The job id is the call's only argument.
    EXPECT_EQ(core.callsOf("stopDeleteTrackingJob")[2].args, std::vector<FakeValue>{12});
}

TEST_F(WorkerCallsTest, TimersFireAndTheBusyIndicatorShowsWhileACallRuns)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.answer("getAllDirectoryRevisions", {FakeValue::list({wireRevision(2, 200, "/docs/a<>/docs/a<>1"),
                                                              wireRevision(1, 100, "/docs/a<>/docs/a<>2")}),
                                             1});
    // 600 ms leaves room for several ticks during the call.
    core.delay("getAllDirectoryRevisions", 600ms);

    QMainWindow window;
    // The status-bar indicator replaces the recording one for this call.
    StatusBarBusyIndicator busy(*window.statusBar(), nullptr);
    setProcessingIndicator(&busy);
    QString shownDuringCall;
    Qt::CursorShape cursorDuringCall = Qt::ArrowCursor;

    GUIRepositoryBrowserDelegate browser;
    std::vector<RevisionInfo> revisions;
    bool answer = false;
    const int ticks = tickWhile([&] { answer = browser.getAllDirectoryRevisions(TrackedObjectRecord(L"/docs"), revisions); },
                                [&] {
                                    shownDuringCall = window.statusBar()->currentMessage();
                                    if (QApplication::overrideCursor())
                                        cursorDuringCall = QApplication::overrideCursor()->shape();
                                });
    EXPECT_TRUE(answer);
    ASSERT_EQ(revisions.size(), 2u);
    EXPECT_EQ(revisions[0].getRevision(), 2);
    EXPECT_GT(ticks, 0);
    // During the call the status bar reads "Processing..." with a wait cursor; afterwards it reads
    // "Ready" and the override cursor is gone.
    EXPECT_EQ(shownDuringCall, QStringLiteral("Processing..."));
    EXPECT_EQ(cursorDuringCall, Qt::WaitCursor);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WorkerCallsTest, CallerObjectsFreedDuringTheCallAreNotTouched)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.answer("setTrackingOptions", {FakeValue::list({"", 0})});
    // 300 ms lets the first tick run mid-call.
    core.delay("setTrackingOptions", 300ms);
    auto job = std::make_unique<TrackingJob>(9);
    job->setPath(FileLocation(L"/docs"));

    GUITrackingJobManagerDelegate jobs;
    ErrorData result(1);
    // The first tick frees the job while the call is still running; the server still receives id 9
    // and "/docs".
    tickWhile([&] { result = jobs.setTrackingOptions(*job); }, [&] { job.reset(); });
    EXPECT_EQ(result.code, 0);
    ASSERT_EQ(core.callsOf("setTrackingOptions").size(), 1u);
    EXPECT_EQ(core.callsOf("setTrackingOptions")[0].args[0][0], FakeValue(9));
    EXPECT_EQ(core.callsOf("setTrackingOptions")[0].args[0][1], FakeValue("/docs"));
}

TEST_F(WorkerCallsTest, ACallMadeFromAnEventDuringAnotherCallOfTheSameDelegateRunsToo)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.answer("stopDeleteTrackingJob", {1, FakeValue::list({"", 0})});
    // The outer call is held for 400 ms so that ticks fire while it runs.
    core.delay("stopDeleteTrackingJob", 400ms);
    core.answer("restoreTrackingJob", {1});

    GUITrackingJobManagerDelegate jobs;
    bool nestedAnswer = false;
    bool nestedDone = false;
    bool outerAnswer = false;
    tickWhile([&] { outerAnswer = jobs.stopDeleteTrackingJob(4); },
              [&] {
                  // Only the first tick makes the nested call.
                  if (nestedDone)
                      return;
                  nestedDone = true;
                  // The nested call on the same delegate runs and finishes inside the outer call's
                  // wait, and both calls answer true.
                  nestedAnswer = jobs.restoreTrackingJob(TrackingJob(4));
              });
    EXPECT_TRUE(nestedDone);
    EXPECT_TRUE(nestedAnswer);
    EXPECT_TRUE(outerAnswer);
}

TEST_F(WorkerCallsTest, TagsAndRepositoryMoveComeBackFromTheWorker)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    // Tags are coded as "revision<>path<>text": revision 7 maps a.txt to "release".
    core.answer("getAllDirectoryTags", {"7<>/docs/a.txt<>release", 1});
    // migrateRepository answers only the error pair; code 50 and its message come back unchanged.
    core.answer("migrateRepository", {FakeValue::list({"Choose another folder", 50})});

    GUIRepositoryBrowserDelegate browser;
    DirectoryTagMap tags;
    EXPECT_TRUE(browser.getAllDirectoryTags(TrackedObjectRecord(L"/docs"), tags));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags.begin()->first, 7);
    EXPECT_EQ(tags.begin()->second.at(FileLocation(L"/docs/a.txt")).second, L"release");

    GUISystemAdminDelegate admin;
    const ErrorData moved = admin.migrateRepository(FileLocation(L"/mnt/new"));
    EXPECT_EQ(moved.code, 50);
    EXPECT_EQ(moved.message, L"Choose another folder");
    // The new location is the only argument sent.
    EXPECT_EQ(core.callsOf("migrateRepository")[0].args, std::vector<FakeValue>{"/mnt/new"});
}

} // namespace
