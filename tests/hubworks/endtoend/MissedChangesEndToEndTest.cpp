// Changes a drive watcher never saw (the kernel's queue overflowed) reach the history anyway:
// the drive watcher of the watchpost program, in this process, reports to the stand-in core
// server that the private bus starts, and after an injected overflow the core server records
// what the folder holds.
#include "EndToEndTest.h"
#include "RunProgram.h"

#include "../../watchpost/EventFactory.h"
#include "watchpost/CoreServerEventSink.h"
#include "watchpost/FSEventWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "watchpost/GenericChunkDispatcher.h"
#include "watchpost/NullDispatcher.h"
#include "watchpost/Win32Error.h"
#include "zbcommon/Logger.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

// Only the core server: the drive watcher under test stands in for the watchpost program.
class MissedChangesEndToEndTest : public chxtest::EndToEndTest {
protected:
    // `rm -rf dist; mkdir dist` whose deletions reach the job after a later event of the job was
    // reported (the drive's pre-dispatcher held them while the job's chunk went), through a job
    // dispatcher of the watchpost program in this process. The folder's creation comes in the
    // same chunk as the deletions or in the next one.
    void reportTheDeletionsLateWhileTheFolderIsBack(bool creationInTheSameChunk)
    {
        TestEnvironment::writeFile(folder / "kept.txt", "kept\n");
        TestEnvironment::writeFile(folder / "other.txt", "other\n");
        TestEnvironment::writeFile(folder / "dist/a.txt", "a\n");
        TestEnvironment::writeFile(folder / "dist/b.txt", "b\n");
        ASSERT_EQ(trackWithSubfolders().code, 0);
        ASSERT_TRUE(waitUntilRecorded()) << differences();
        ZBConfiguration configuration;
        ASSERT_TRUE(configuration.load());
        std::vector<TrackingJob> tracked;
        configuration.getTrackingJobs(tracked);
        ASSERT_EQ(tracked.size(), 1u);
        GenericChunkDispatcher job(tracked.front(), std::make_unique<CoreServerEventSink>(), nullptr,
                                   std::chrono::milliseconds(50));
        const auto report = [&](const std::vector<FSEvent>& chunk) {
            for (const FSEvent& event : chunk)
                job.registerForDispatching(event, NullDispatcher::instance());
        };
        const auto at = [&](const char* path) { return wide(folder / path); };
        const auto recorded = [&](const char* path) {
            return chxtest::runProgram({"svn", "cat", "--non-interactive",
                                        "file://" + repository.string() + (folder / path).string()})
                .output;
        };

        TestEnvironment::writeFile(folder / "kept.txt", "kept, changed\n");
        report({chxtest::changed(100, at("kept.txt"))});
        ASSERT_TRUE(chxtest::waitFor([&] { return job.getLastSerial() == 100; }, LIMIT));

        fs::remove_all(folder / "dist");
        TestEnvironment::writeFile(folder / "dist/new.txt", "new\n");
        TestEnvironment::writeFile(folder / "other.txt", "other, changed\n");
        std::vector<FSEvent> late{chxtest::deleted(50, at("dist/a.txt")), chxtest::deleted(51, at("dist/b.txt")),
                                  chxtest::deleted(52, at("dist")), chxtest::changed(53, at("other.txt"))};
        const std::vector<FSEvent> creation{chxtest::created(101, at("dist")), chxtest::created(102, at("dist/new.txt"))};
        if (creationInTheSameChunk) {
            late.insert(late.end(), creation.begin(), creation.end());
            report(late);
        } else {
            report(late);
            // The late chunk has been reported once its last report is recorded.
            ASSERT_TRUE(chxtest::waitFor([&] { return recorded("other.txt") == "other, changed\n"; }, LIMIT));
            report(creation);
        }
        EXPECT_TRUE(waitUntilRecorded()) << differences();
    }
};

TEST_F(MissedChangesEndToEndTest, ChangesLostInAnOverflowAreRecordedAfterIt)
{
    TestEnvironment::writeFile(folder / "kept.txt", "kept\n");
    TestEnvironment::writeFile(folder / "changed.txt", "first\n");
    TestEnvironment::writeFile(folder / "doomed.txt", "deleted unseen\n");
    const ErrorData created = trackWithSubfolders();
    ASSERT_EQ(created.code, 0) << narrow(created.message);
    ASSERT_TRUE(waitUntilRecorded()) << differences();

    // Changes no watch saw, as if their events had been dropped by the kernel.
    TestEnvironment::writeFile(folder / "changed.txt", "second\n");
    TestEnvironment::writeFile(folder / "new.txt", "new\n");
    TestEnvironment::writeFile(folder / "new-folder/inside.txt", "inside\n");
    fs::remove(folder / "doomed.txt");

    ZBConfiguration configuration;
    ASSERT_TRUE(configuration.load());
    std::vector<TrackingJob> tracked;
    configuration.getTrackingJobs(tracked);
    ASSERT_EQ(tracked.size(), 1u);
    Logger logger(wide(environment.tempDir() / "watchpost.log"));
    auto drive = makeFSEventWatcherFactory(&logger)->createWatcher(L"/");
    auto* watcher = dynamic_cast<FSEventWatcher*>(drive.get());
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(watcher->watchJob(tracked.front()));
    EXPECT_FALSE(differences().empty());

    watcher->readFailed(win32::ERROR_NOTIFY_ENUM_DIR, wide(folder));
    EXPECT_TRUE(waitUntilRecorded()) << differences();
}

// The older-serial rule makes the late deletion of a folder that is there again a change, and the
// chunk filter has dropped the deletions of its old items, reported before it: the folder's
// creation has the core server compare the folder with what it recorded, so the old items leave
// the history and the new ones enter it.
TEST_F(MissedChangesEndToEndTest, AFolderMadeAgainWhoseDeletionCameLateIsRecordedByItsCreationInTheNextChunk)
{
    reportTheDeletionsLateWhileTheFolderIsBack(false);
}

TEST_F(MissedChangesEndToEndTest, AFolderMadeAgainWhoseDeletionCameLateIsRecordedByItsCreationInTheSameChunk)
{
    reportTheDeletionsLateWhileTheFolderIsBack(true);
}

} // namespace
