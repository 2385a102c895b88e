// The copies of past versions written for view: in the user's own folder, gone after a day, and
// all gone when the server ends normally.
#include "FakeWatchpost.h"
#include "hubworks/CoreServer.h"

#include "TestEnvironment.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

std::wstring wideCopyPath(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

class ViewCopiesTest : public ::testing::Test {
protected:
    // Forgets paths cached by an earlier case, so this case's server resolves them against this
    // case's environment folders.
    ViewCopiesTest() { PathUtil::forgetCachedPaths(); }

    void startServer()
    {
        // The server needs a fresh repository and a tracked folder holding one file, so that
        // view() has a version of a.txt to copy; a tracking-job code of 0 is the success the
        // assertion requires.
        server = std::make_unique<CoreServer>(wideCopyPath(configFile), watchpost);
        ASSERT_TRUE(server->createNewRepository(wideCopyPath(repository)));
        TestEnvironment::writeFile(folder / "a.txt", "first\n");
        std::int32_t id = 0;
        ASSERT_EQ(server->createTrackingJob(wideCopyPath(folder), TrackingOptions(), id).code, 0);
    }
    fs::path view()
    {
        // The front entry of the returned revision list is the one viewed. An empty or missing
        // list gives an empty path, so the expectations fail instead of the helper reading past
        // the list.
        const auto newest = server->getRevisionInfo(wideCopyPath(folder / "a.txt"), 1);
        EXPECT_TRUE(newest && !newest->empty());
        const std::wstring copy = newest && !newest->empty()
                                      ? server->view(wideCopyPath(folder / "a.txt"), static_cast<std::int32_t>(newest->front().revision))
                                      : std::wstring();
        EXPECT_FALSE(copy.empty());
        return StringUtil::convertToUTF8(copy);
    }
    static void makeOld(const fs::path& path)
    {
        // Twenty-five hours is one hour past the one-day limit, so the copy counts as old without
        // depending on timing.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(25));
    }

    TestEnvironment environment;
    fs::path views = environment.cacheHome() / "Chronodex/views";
    fs::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path folder = environment.root() / "docs";
    chxtest::FakeWatchpost watchpost;
    std::unique_ptr<CoreServer> server;
};

TEST_F(ViewCopiesTest, CopiesAreWrittenIntoAFolderOfTheirOwnThatOnlyTheUserCanRead)
{
    startServer();
    const fs::path first = view();
    const fs::path second = view();
    EXPECT_EQ(first.parent_path().parent_path(), views);
    EXPECT_NE(first.parent_path(), second.parent_path()) << "each view gets a new folder";
    EXPECT_EQ(first.filename(), "a.txt");
    EXPECT_EQ(TestEnvironment::readFile(second), "first\n");
    // Only the permission bits are compared, and they must be exactly 0700: the user's own, with
    // nothing for group or others.
    EXPECT_EQ(fs::status(views).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ViewCopiesTest, CopiesOlderThanADayGoAtStartAndAtEachViewAndAllGoAtTheEnd)
{
    TestEnvironment::writeFile(views / "view-old/a.txt", "old");
    TestEnvironment::writeFile(views / "view-recent/a.txt", "recent");
    // The folder is aged after its file is written, because writing into it would reset its
    // modification time.
    makeOld(views / "view-old");
    startServer();
    EXPECT_FALSE(fs::exists(views / "view-old"));
    EXPECT_TRUE(fs::exists(views / "view-recent"));

    const fs::path copy = view();
    makeOld(views / "view-recent");
    view();
    EXPECT_FALSE(fs::exists(views / "view-recent"));
    // The copy made by the first view is recent, so it survives the clean-up that the second view
    // runs.
    EXPECT_TRUE(fs::exists(copy));

    server->removeViewCopies();
    EXPECT_TRUE(fs::is_empty(views));
}

} // namespace
