// Names and places of past versions that come from the core server.
#include "TestEnvironment.h"

#include "lookglass/browser/PastVersionFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

TEST(PastVersionFiles, AnExportNameIsASingleName)
{
    const struct {
        std::wstring name;
        bool plain;
    } cases[] = {
        {L"a.txt", true},          {L"Grüße #1 50%.txt", true}, {L".hidden", true}, {L"", false},
        {L".", false},             {L"..", false},              {L"../x", false},   {L"a/b", false},
        {L"/", false},             {std::wstring(L"a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pastversions::isPlainFileName(c.name), c.plain) << std::string(c.name.begin(), c.name.end());
}

TEST(PastVersionFiles, OnlyARegularFileInAViewFolderIsOpened)
{
    TestEnvironment environment;
    const fs::path temporary = environment.root() / "tmp-views";
    const fs::path view = temporary / "zb417250tmp";
    TestEnvironment::writeFile(view / "a.txt", "copy\n");
    TestEnvironment::writeFile(view / "deeper/b.txt", "copy\n");
    TestEnvironment::writeFile(temporary / "loose.txt", "copy\n");
    TestEnvironment::writeFile(environment.root() / "elsewhere/c.txt", "mine\n");
    fs::create_symlink(environment.root() / "elsewhere/c.txt", view / "link.txt");
    fs::create_directory_symlink(environment.root() / "elsewhere", temporary / "linked");

    const struct {
        fs::path copy;
        bool opened;
    } cases[] = {
        {view / "a.txt", true},
        {view / "missing.txt", false},
        {view / "deeper", false},                  // a folder
        {view / "deeper/b.txt", false},            // not directly in the view folder
        {temporary / "loose.txt", false},          // not in a view folder
        {view / "link.txt", false},                // a link to a file elsewhere
        {temporary / "linked/c.txt", false},       // a view folder that is a link
        {view / "../zb417250tmp/a.txt", false},    // not a plain path
        {environment.root() / "elsewhere/c.txt", false},
        {fs::path("a.txt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pastversions::isCopyInViewFolder(c.copy, temporary), c.opened) << c.copy;
}

// The core server may run with another TMPDIR (started by the bus or systemd): its folder of view
// copies is accepted beside our temporary folder, and no other place.
TEST(PastVersionFiles, ViewCopiesAreOpenedFromTheCoreServersFolderOrOurTemporaryFolder)
{
    TestEnvironment environment;
    const fs::path cached = environment.cacheHome() / "Chronodex/views/zb1tmp/a.txt";
    const fs::path temporary = environment.tempDir() / "zb2tmp/a.txt";
    const fs::path otherTemporary = environment.root() / "other-tmp/zb3tmp/a.txt";
    const fs::path cacheItself = environment.cacheHome() / "zb4tmp/a.txt";
    for (const fs::path& copy : {cached, temporary, otherTemporary, cacheItself})
        TestEnvironment::writeFile(copy, "copy\n");
    EXPECT_TRUE(pastversions::isViewCopyToOpen(cached));
    EXPECT_TRUE(pastversions::isViewCopyToOpen(temporary));
    EXPECT_FALSE(pastversions::isViewCopyToOpen(otherTemporary));
    EXPECT_FALSE(pastversions::isViewCopyToOpen(cacheItself));
}

} // namespace
