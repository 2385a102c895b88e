// The core server while a recording is in progress: reads and event reports are answered at
// once, and the calls that change jobs wait for the recording and keep their order.
#include "FakeWatchpost.h"
#include "RecordingHold.h"
#include "hubworks/CoreServer.h"
#include "hubworks/HubworksBusObject.h"

#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "interfaces/ComIdentifiers.h"
#include "proxies/HubworksBusClient.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;
using namespace std::chrono_literals;

std::wstring widePath(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

class RecordingInProgressTest : public ::testing::Test {
protected:
    RecordingInProgressTest()
    {
        PathUtil::forgetCachedPaths();
        fs::create_directories(folder);
        TestEnvironment::writeFile(folder / "a.txt", "first\n");
        // Every revision the server announces passes through the hold's reporter; while it is not
        // armed, the reporter returns at once, so the recordings made during setup go through.
        server = std::make_unique<CoreServer>(widePath(configFile), watchpost, hold.reporter());
        EXPECT_TRUE(server->createNewRepository(widePath(repository)));
        EXPECT_EQ(server->createTrackingJob(widePath(folder), TrackingOptions(), jobId).code, 0);
        const auto newest = server->getRevisionInfo(widePath(folder / "a.txt"), 1);
        EXPECT_TRUE(newest && !newest->empty());
        // Stays 0 when no revision came back, after the EXPECT above has already failed the test.
        recorded = newest && !newest->empty() ? static_cast<std::int32_t>(newest->front().revision) : 0;
        // Drops the calls made to the fake during setup, so later checks see only what a test
        // itself causes.
        watchpost.takeCalls();
    }
    // Futures from std::async wait in their destructors for their threads, so clear() joins the
    // blocked calls; releasing first lets them finish instead of hanging here. The server member
    // is destroyed only after this body.
    ~RecordingInProgressTest() override
    {
        // Calls still blocked end once the recording goes on; they must end before the server.
        hold.release();
        blocked.clear();
    }

    // A change of a.txt being recorded, held inside the recording.
    void holdARecording(const std::function<void()>& report)
    {
        // Armed before the change is written and reported, so the announcement of that change's
        // revision is the one held.
        hold.arm();
        TestEnvironment::writeFile(folder / "a.txt", "second\n");
        report();
        // Fails after 30 seconds when no announcement came; the ASSERT returns only from this
        // helper.
        ASSERT_TRUE(hold.waitUntilHeld());
    }

    // Whether `call` returns within a few seconds while the recording is held; one that does not
    // is left to finish once it is released.
    bool answersAtOnce(std::function<void()> call)
    {
        // Forced onto its own thread; a deferred task would run only at get() and block the test
        // on the held recording.
        std::future<void> answer = std::async(std::launch::async, std::move(call));
        if (answer.wait_for(10s) == std::future_status::ready) {
            answer.get();
            return true;
        }
        // Kept so that its future's destructor, which waits for the call, runs in the fixture's
        // destructor after release rather than here.
        blocked.push_back(std::move(answer));
        return false;
    }

    TestEnvironment environment;
    fs::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path folder = environment.root() / "docs";
    chxtest::FakeWatchpost watchpost;
    chxtest::RecordingHold hold;
    std::unique_ptr<CoreServer> server;
    std::int32_t jobId = 0;
    std::int32_t recorded = 0; // a.txt's revision before the test changes it
    std::vector<std::future<void>> blocked;
};

TEST_F(RecordingInProgressTest, ReadsAndReportsAreAnsweredWhileARecordingHoldsTheLock)
{
    const fs::path file = folder / "a.txt";
    holdARecording([&] { server->notifyChanged(widePath(file)); });

    // Each entry must return within 10 seconds of starting; the preferences entry also writes a
    // setting, and it too must not wait for the recording.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"getRevisionInfo", [&] { EXPECT_TRUE(server->getRevisionInfo(widePath(file), 1)); }},
        {"getAllDirectoryRevisions", [&] { EXPECT_TRUE(server->getAllDirectoryRevisions(widePath(folder))); }},
        {"getAllDirectoryObjects", [&] { EXPECT_TRUE(server->getAllDirectoryObjects(widePath(folder))); }},
        {"getTrackedObject", [&] { EXPECT_EQ(server->getTrackedObject(widePath(file)).path, widePath(file)); }},
        {"isInSync", [&] { server->isInSync(widePath(folder)); }},
        {"isDirectory", [&] { EXPECT_TRUE(server->isDirectory(widePath(folder), 1)); }},
        {"getTags", [&] { EXPECT_TRUE(server->getTags(widePath(file))); }},
        {"view", [&] { EXPECT_FALSE(server->view(widePath(file), recorded).empty()); }},
        {"getAllTrackingJobs", [&] { EXPECT_EQ(server->getAllTrackingJobs().size(), 1u); }},
        {"getTrackingForJob", [&] { EXPECT_EQ(server->getTrackingForJob(widePath(file)).getId(), jobId); }},
        {"getNumberTrackingJobs", [&] { EXPECT_EQ(server->getNumberTrackingJobs().first, 1); }},
        {"getSystemState", [&] { EXPECT_GE(std::get<1>(server->getSystemState()), 1); }},
        {"createTrackingJobPossible", [&] { server->createTrackingJobPossible(widePath(environment.root())); }},
        {"preferences", [&] {
             server->setTaggedOnlyDefault(true);
             EXPECT_TRUE(server->getTaggedOnlyDefault());
             server->getDefaultTrackingOptions();
         }},
        {"notifyChanged", [&] { server->notifyChanged(widePath(file)); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_TRUE(answersAtOnce(call)) << name << " waited for the recording";
}

// `rm -rf` reports a folder's items before the folder: its deletion, queued behind theirs, is
// one revision for all of them, and theirs find nothing left to do.
TEST_F(RecordingInProgressTest, AFolderRemovedWithItsItemsIsOneRevision)
{
    // Tracked with its subfolders.
    ASSERT_TRUE(server->stopDeleteTrackingJob(jobId).first);
    // The job is made again with subfolders tracked, since the one from setup is not recursive.
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    ASSERT_EQ(server->createTrackingJob(widePath(folder), recursive, jobId).code, 0);
    const fs::path burst = folder / "burst";
    // Three subfolders with three files each: nine files, all reported by the single creation of
    // burst below.
    for (const char* subfolder : {"d0", "d1", "d2"})
        for (const char* file : {"f1.txt", "f2.txt", "f3.txt"})
            TestEnvironment::writeFile(burst / subfolder / file, "x\n");
    server->notifyCreated(widePath(burst), false);
    server->waitForEvents();
    // The last file made being recorded shows that the whole of burst was recorded before the
    // hold.
    const auto recordedItem = server->getRevisionInfo(widePath(burst / "d2/f3.txt"), 1);
    ASSERT_TRUE(recordedItem && !recordedItem->empty());
    holdARecording([&] { server->notifyChanged(widePath(folder / "a.txt")); });
    // Read while the hold is on; the deletion is expected as the next number, held + 1.
    const long held = server->getRevisionInfo(widePath(folder), 1)->front().revision;

    fs::remove_all(burst);
    // Each file before its subfolder and each subfolder before burst, the order rm -rf reports
    // them; all thirteen reports queue behind the held recording.
    for (const char* subfolder : {"d0", "d1", "d2"}) {
        for (const char* file : {"f1.txt", "f2.txt", "f3.txt"})
            server->notifyDeleted(widePath(burst / subfolder / file));
        server->notifyDeleted(widePath(burst / subfolder));
    }
    server->notifyDeleted(widePath(burst));
    hold.release();
    server->waitForEvents();

    const std::vector<LogRevision> revisions = *server->getAllDirectoryRevisions(widePath(folder));
    ASSERT_FALSE(revisions.empty());
    // One revision right after the held one, whose only change is burst itself: the nine files and
    // three subfolders got no revisions of their own.
    EXPECT_EQ(revisions.front().revision, held + 1);
    EXPECT_EQ(revisions.front().message, message::deleted);
    ASSERT_EQ(revisions.front().changes.size(), 1u);
    EXPECT_EQ(revisions.front().changes.front().path, burst.string());
    EXPECT_EQ(revisions.front().changes.front().action, ActionDeleted);
}

// `rm -rf dist; mkdir dist` with new files: the deletions of what is gone in one revision, then
// what is new in one, whatever the order in which the events reach the queue.
TEST_F(RecordingInProgressTest, AFolderMadeAgainIsOneDeletionAndOneAddition)
{
    ASSERT_TRUE(server->stopDeleteTrackingJob(jobId).first);
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    ASSERT_EQ(server->createTrackingJob(widePath(folder), recursive, jobId).code, 0);
    const fs::path dist = folder / "dist";
    const std::vector<fs::path> old{dist / "a.js", dist / "b.js", dist / "c.js", dist / "lib/d.js"};
    const std::vector<fs::path> made{dist / "n1.js", dist / "n2.js"};
    const auto itemsDeleted = [&] {
        for (const fs::path& item : old)
            server->notifyDeleted(widePath(item));
        server->notifyDeleted(widePath(dist / "lib"));
    };
    const auto folderDeleted = [&] { server->notifyDeleted(widePath(dist)); };
    const auto folderCreated = [&] {
        server->notifyCreated(widePath(dist), false);
        for (const fs::path& item : made)
            server->notifyCreated(widePath(item), false);
    };
    // Three orders; in the last the folder's deletion is never reported, and the test still
    // expects one deletion revision.
    const std::vector<std::pair<const char*, std::vector<std::function<void()>>>> orders{
        {"items first, as inotify reports them", {itemsDeleted, folderDeleted, folderCreated}},
        {"the folder first, as Watchpost reports the items it held back", {folderDeleted, folderCreated, itemsDeleted}},
        {"no deletion of the folder", {itemsDeleted, folderCreated}},
    };
    // Gives a.txt new content each round, so each round has a real change to record and hold;
    // holdARecording would write the same text every time.
    int round = 0;
    for (const auto& [name, events] : orders) {
        SCOPED_TRACE(name);
        // Each round starts from the four old files recorded, whatever the round before left.
        fs::remove_all(dist);
        for (const fs::path& item : old)
            TestEnvironment::writeFile(item, "old\n");
        server->notifyCreated(widePath(dist), false);
        server->waitForEvents();
        hold.arm();
        TestEnvironment::writeFile(folder / "a.txt", "round " + std::to_string(++round) + "\n");
        server->notifyChanged(widePath(folder / "a.txt"));
        ASSERT_TRUE(hold.waitUntilHeld());
        // Same as in the earlier test: the two revisions expected next are held + 1 and held + 2.
        const long held = server->getRevisionInfo(widePath(folder), 1)->front().revision;

        fs::remove_all(dist);
        for (const fs::path& item : made)
            TestEnvironment::writeFile(item, "new\n");
        for (const auto& report : events)
            report();
        hold.release();
        server->waitForEvents();

        const std::vector<LogRevision> revisions = *server->getAllDirectoryRevisions(widePath(folder));
        ASSERT_GE(revisions.size(), 2u);
        // Newest first: the addition comes after the deletion, held + 2 against held + 1.
        EXPECT_EQ(revisions[0].revision, held + 2);
        EXPECT_EQ(revisions[0].message, message::added);
        // Only n1.js and n2.js, the two files made.
        EXPECT_EQ(revisions[0].changes.size(), made.size());
        EXPECT_EQ(revisions[1].revision, held + 1);
        EXPECT_EQ(revisions[1].message, message::deleted);
        EXPECT_TRUE(server->isInSync(widePath(folder)).first);
    }
}

// A change still queued when its file is renamed away: the rename records the move, with the
// file's history and its new content, instead of a deletion and an addition.
TEST_F(RecordingInProgressTest, AChangeRenamedAwayBeforeItIsRecordedKeepsTheMove)
{
    // draft.txt is created and recorded before the hold, so it has a history that the move can
    // carry.
    const fs::path before = folder / "draft.txt";
    const fs::path after = folder / "final.txt";
    TestEnvironment::writeFile(before, "draft\n");
    server->notifyCreated(widePath(before), false);
    server->waitForEvents();
    holdARecording([&] { server->notifyChanged(widePath(folder / "a.txt")); });
    const long held = server->getRevisionInfo(widePath(folder), 1)->front().revision;

    TestEnvironment::writeFile(before, "final\n");
    server->notifyChanged(widePath(before));
    fs::rename(before, after);
    // The new path comes first and the old one second.
    server->notifyRenamed(widePath(after), widePath(before));
    hold.release();
    server->waitForEvents();

    const std::vector<LogRevision> revisions = *server->getAllDirectoryRevisions(widePath(folder));
    ASSERT_FALSE(revisions.empty());
    EXPECT_EQ(revisions.front().revision, held + 1);
    EXPECT_EQ(revisions.front().message, message::moved);
    bool copied = false;
    // Looks for final.txt recorded as a copy of draft.txt among the revision's changes.
    for (const ChangedPath& change : revisions.front().changes)
        copied = copied || (change.path == after.string() && change.copyFromPath == before.string());
    EXPECT_TRUE(copied);
    // view gives the path of a file holding final.txt's content at that revision, read back here
    // to check that the change queued before the rename went in with the move.
    const std::wstring copy = server->view(widePath(after), static_cast<std::int32_t>(held + 1));
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(TestEnvironment::readFile(StringUtil::convertToUTF8(copy)), "final\n");
}

TEST_F(RecordingInProgressTest, CallsThatChangeAJobWaitForTheRecordingInProgress)
{
    holdARecording([&] { server->notifyChanged(widePath(folder / "a.txt")); });
    // Run on another thread, since it is expected to wait; 200 ms without an answer, with the job
    // still active, shows it waiting.
    std::future<bool> paused = std::async(std::launch::async, [&] { return server->pauseTrackingJob(jobId); });
    EXPECT_EQ(paused.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(server->getTrackingJob(jobId).isActive());

    hold.release();
    // Answers once the recording goes on, and only then is the job paused.
    EXPECT_TRUE(paused.get());
    EXPECT_TRUE(server->getTrackingJob(jobId).isPaused());
}

// The server on a private bus, in this process, so that the test holds its recording.
class RecordingInProgressOnTheBusTest : public RecordingInProgressTest {
protected:
    using Hubworks = com::quarnel::Chronodex::IComHubworks_proxy;
    using Client = HubworksBusClient;

    // The bus connection's events are handled on a thread of their own, so the exported object
    // answers while the test thread waits on futures.
    RecordingInProgressOnTheBusTest()
    {
        connection->enterEventLoopAsync();
    }
    // Replies must arrive before the bus thread stops: the hold is released and blocked calls
    // joined before the client and the exported object go, and the event loop is left last.
    ~RecordingInProgressOnTheBusTest() override
    {
        hold.release();
        blocked.clear();
        client.reset();
        object.reset();
        connection->leaveEventLoop();
    }

    // Calls a method that answers nothing, in order, and notes its answer when it comes.
    void callWithoutWaiting(const std::string& method, std::int32_t argument)
    {
        // Sends without waiting for the reply; answers records the replies in the order they
        // arrive.
        client->proxy()
            .callMethodAsync(method)
            .onInterface(Hubworks::INTERFACE_NAME)
            .withArguments(argument)
            .uponReplyInvoke([this, method](const sdbus::Error* error) {
                // The reply handler runs on the client's thread, not the test's, hence the lock.
                std::lock_guard lock(answersMutex);
                answers.push_back(error ? method + " failed: " + error->getMessage() : method);
            });
    }
    std::vector<std::string> answersSoFar()
    {
        std::lock_guard lock(answersMutex);
        return answers;
    }
    hubworks::wire::Object objectOf(const fs::path& path)
    {
        return {path.string(), std::string(), hubworks::wire::Revision(0, 0, 1, "", "", "", "")};
    }

    // Declared before connection, so the private bus is up when the connection is opened.
    chxtest::PrivateBus bus;
    std::unique_ptr<sdbus::IConnection> connection =
        sdbus::createSessionBusConnection(std::string(COM_CLASS_ComHubworks.busName));
    // server is a member of the base class, so it already exists when this is built.
    std::unique_ptr<HubworksBusObject> object = std::make_unique<HubworksBusObject>(*connection, *server, [] {});
    std::unique_ptr<Client> client = std::make_unique<Client>();
    std::mutex answersMutex;
    std::vector<std::string> answers;
};

TEST_F(RecordingInProgressOnTheBusTest, ReadsGoOnWhileCallsThatChangeJobsWaitInTheirOrder)
{
    const fs::path file = folder / "a.txt";
    holdARecording([&] { client->notifyChanged(file.string()); });
    // Both calls wait for the held recording; their replies must come back in the order they were
    // sent.
    callWithoutWaiting("pauseTrackingJob", jobId);
    callWithoutWaiting("resumeTrackingJob", jobId);

    // The bus thread is free: a report and reads are answered, and the job is not paused yet.
    EXPECT_TRUE(answersAtOnce([&] { client->notifyChanged(file.string()); }));
    EXPECT_TRUE(answersAtOnce([&] { EXPECT_EQ(std::get<1>(client->getRevisionInfo(objectOf(file), 6)), 1); }));
    EXPECT_TRUE(answersAtOnce([&] { EXPECT_EQ(std::get<1>(client->isInSync(objectOf(file))).get<1>(), 0); }));
    EXPECT_TRUE(answersAtOnce([&] { EXPECT_EQ(client->getTrackingJob(jobId).get<2>(), 0); }));
    // Neither pause nor resume has answered while the recording is held.
    EXPECT_TRUE(answersSoFar().empty());

    hold.release();
    // Gives up after waitFor's limit if both replies have not arrived.
    ASSERT_TRUE(chxtest::waitFor([&] { return answersSoFar().size() == 2; }));
    EXPECT_EQ(answersSoFar(), (std::vector<std::string>{"pauseTrackingJob", "resumeTrackingJob"}));
    const std::vector<std::string> told = watchpost.takeCalls();
    // The fake was told to pause and then to resume, in the same order as the calls.
    const std::vector<std::string> expected{"pause " + std::to_string(jobId), "resume " + std::to_string(jobId)};
    EXPECT_EQ(told, expected);
    // After pause and resume the job reads as it did before either.
    EXPECT_EQ(client->getTrackingJob(jobId).get<2>(), 0);
}

} // namespace
