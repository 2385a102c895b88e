// The list of folders the server made and removes later (staging folders, a working copy's
// folder whose removal waits for its files to be closed): an entry removes only the very folder
// made, told by its device, inode and birth time.
#include "hubworks/StagingRecords.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

// A folder made again in the place of a listed one gets its inode number back at once on ext4;
// only its birth time tells it from the folder made. An entry of an earlier version, which kept
// no birth time, still removes its folder.
TEST(StagingRecordsTest, AnEntryRemovesOnlyTheFolderMadeNotOneMadeInItsPlace)
{
    TestEnvironment environment;
    const fs::path list = environment.root() / "data/unfinished-removals";
    struct Case {
        const char* name;
        bool sameBirth;
        bool birthKept;
        bool removed;
    };
    const Case cases[] = {
        {"the folder made", true, true, true},
        {"made again in its place", false, true, false},
        {"listed by an earlier version", true, false, true},
    };
    for (const Case& test : cases) {
        const fs::path folder = environment.root() / test.name / ".svn";
        TestEnvironment::writeFile(folder / "wc.db", "data\n");
        const std::optional<FolderIdentity> made = realFolderIdentity(folder);
        ASSERT_TRUE(made) << test.name;
        ASSERT_FALSE(made->birth.empty()) << "the file system keeps no birth time";
        const std::string birth = test.sameBirth ? made->birth : "1.0";
        // Written as the list holds it: "<device> <inode> [<birth>]\n<path>".
        TestEnvironment::writeFile(list / test.name, std::to_string(made->device) + " " + std::to_string(made->inode)
                                                         + (test.birthKept ? " " + birth : "") + "\n"
                                                         + folder.string());

        StagingRecords::removeLeftBehind(StagingRecords(list).entries());

        EXPECT_EQ(!fs::exists(folder), test.removed) << test.name;
        EXPECT_FALSE(fs::exists(list / test.name)) << test.name << ": the entry stays";
    }
}

} // namespace
