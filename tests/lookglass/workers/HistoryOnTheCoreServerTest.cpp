// The history lists on the real stand-in core server, started by the private bus: a tracked
// folder's changes recorded as revisions and browsed through time.
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/calls/GUITrackingJobManagerDelegate.h"
#include "lookglass/history/DirTreeViewModel.h"
#include "lookglass/history/FileTreeViewModel.h"

#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

// Converts a path, through its UTF-8 text, to the wide string the delegates and lists take.
std::wstring wide(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

class HistoryOnTheCoreServerTest : public ::testing::Test {
protected:
    HistoryOnTheCoreServerTest()
    {
        // Cached paths are dropped before and after each test, so none carry over from one test's
        // environment to the next.
        PathUtil::forgetCachedPaths();
        fs::create_directories(folder);
        // Registers the core-server program with the private bus under its bus name, with the
        // argument -Embedding.
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
    }
    ~HistoryOnTheCoreServerTest() override { PathUtil::forgetCachedPaths(); }

    // Newest revision number of the folder, relying on the list coming newest first; 0 while there
    // is none.
    int newestRevision()
    {
        std::vector<RevisionInfo> revisions;
        browser.getAllDirectoryRevisions(TrackedObjectRecord(wide(folder)), revisions);
        return revisions.empty() ? 0 : revisions.front().getRevision();
    }
    // Makes a change, then waits up to 60 s until a newer revision appears, so the next change
    // starts only after this one was recorded.
    void recorded(const std::function<void()>& change)
    {
        const int before = newestRevision();
        change();
        ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision() > before; }, std::chrono::seconds(60)));
    }

    TestEnvironment environment;
    chxtest::PrivateBus bus;
    fs::path folder = environment.root() / "docs";
    SystemAdminDelegate admin;
    RepositoryBrowserDelegate browser;
    FSEventHandlerDelegate events;
};

TEST_F(HistoryOnTheCoreServerTest, ATrackedFolderIsBrowsedThroughTime)
{
    // a.txt is written before the repository and the tracking job exist; after one later change it
    // reads as version 2.
    TestEnvironment::writeFile(folder / "a.txt", "one\n");
    ASSERT_TRUE(admin.createNewRepository(FileLocation(wide(environment.dataHome() / "Chronodex/repository"))));
    GUITrackingJobManagerDelegate jobs;
    int id = 0;
    ASSERT_EQ(jobs.createTrackingJobWithDefaults(FileLocation(wide(folder)), id).code, 0);
    ASSERT_GT(id, 0);

    recorded([&] {
        TestEnvironment::writeFile(folder / "b.txt", "bee\n");
        events.notifyCreated(wide(folder / "b.txt"), false);
    });
    recorded([&] {
        TestEnvironment::writeFile(folder / "a.txt", "two\n");
        events.notifyChanged(wide(folder / "a.txt"));
    });
    recorded([&] {
        fs::remove(folder / "b.txt");
        events.notifyDeleted(wide(folder / "b.txt"));
    });

    DirTreeViewModel list;
    list.setPath(wide(folder));
    // Two rows: a.txt and the removed b.txt, which still has a row.
    ASSERT_EQ(list.rootRowCount(), 2);
    const int points = list.versionCount();
    // At least three points, one per recorded change, with the newest selected.
    ASSERT_GE(points, 3);
    EXPECT_EQ(list.selectedIndex(), points - 1);
    // Row order is not assumed; a.txt's row is found by its name.
    int rowA = list.objectAtRow(0)->getPath().getFileName() == L"a.txt" ? 0 : 1;
    const int rowB = 1 - rowA;
    // Now: a.txt at its second version, b.txt gone.
    EXPECT_EQ(list.data(list.index(rowA, 5)).toInt(), 2);
    EXPECT_EQ(list.flags(list.index(rowB, 1)), Qt::ItemIsEnabled);
    // One point back: b.txt still there.
    list.selectVersion(points - 2);
    EXPECT_NE(list.flags(list.index(rowB, 1)) & Qt::ItemIsSelectable, Qt::ItemFlags());
    EXPECT_EQ(list.data(list.index(rowA, 1)).toString(), QStringLiteral("a.txt"));

    FileTreeViewModel file;
    file.setPath(wide(folder / "a.txt"));
    // Two versions of a.txt, newest first, with the version in column 4.
    ASSERT_EQ(file.rootRowCount(), 2);
    EXPECT_EQ(file.data(file.index(0, 4)).toInt(), 2);
    EXPECT_EQ(file.data(file.index(1, 4)).toInt(), 1);

    // The removed file is read from its folder's history.
    FileTreeViewModel removed;
    removed.setPath(wide(folder / "b.txt"));
    EXPECT_EQ(removed.rootRowCount(), 1);
}

} // namespace
