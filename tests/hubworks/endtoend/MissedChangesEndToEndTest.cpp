// Changes a drive watcher never saw (the kernel's queue overflowed) reach the history anyway:
// the drive watcher of the watchpost program, in this process, reports to the stand-in core
// server that the private bus starts, and after an injected overflow the core server records
// what the folder holds.
#include "EndToEndTest.h"

#include "watchpost/FSEventWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "watchpost/Win32Error.h"
#include "zbcommon/Logger.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

// Only the core server: the drive watcher under test stands in for the watchpost program.
class MissedChangesEndToEndTest : public chxtest::EndToEndTest {};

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

} // namespace
