// Changes a drive watcher never saw (the kernel's queue overflowed) reach the history anyway:
// the drive watcher of the watchpost program, in this process, reports to the stand-in core
// server that the private bus starts, and after an injected overflow the core server records
// what the folder holds.
#include "FolderComparison.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "watchpost/FSEventWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "watchpost/Win32Error.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;

constexpr auto LIMIT = 60s;

std::wstring wide(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }
std::string narrow(const std::wstring& text) { return StringUtil::convertToUTF8(text); }

class MissedChangesEndToEndTest : public testing::Test {
protected:
    MissedChangesEndToEndTest()
    {
        PathUtil::forgetCachedPaths();
        TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=2\n");
        // Only the core server: the drive watcher under test stands in for the watchpost program.
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
    }

    std::string differences()
    {
        return chxtest::differencesFromNewestRevision(repository, folder, environment.tempDir() / "exported");
    }
    bool waitUntilRecorded()
    {
        return chxtest::waitFor([&] { return differences().empty(); }, LIMIT, 500ms);
    }

    TestEnvironment environment;
    chxtest::PrivateBus bus;
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path folder = environment.root() / "docs";
    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
};

TEST_F(MissedChangesEndToEndTest, ChangesLostInAnOverflowAreRecordedAfterIt)
{
    TestEnvironment::writeFile(folder / "kept.txt", "kept\n");
    TestEnvironment::writeFile(folder / "changed.txt", "first\n");
    TestEnvironment::writeFile(folder / "doomed.txt", "deleted unseen\n");
    ASSERT_TRUE(admin.createNewRepository(FileLocation(wide(repository))));
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    int id = 0;
    const ErrorData created = jobs.createTrackingJob(FileLocation(wide(folder)), recursive, id);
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
