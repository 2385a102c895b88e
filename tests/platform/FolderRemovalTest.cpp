/*
 * Tests platform::removeFolderTree and isSameOrInside. They check that a data folder is removed
 * without following links inside it and that a second removal reports Missing. They check that a
 * list of paths which would reach other files is refused with a reason while nothing under the
 * test root changes. Paths are compared by whole components, and a folder swapped for a link after
 * the check is left standing.
 */
#include "platform/base/FolderRemoval.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using Outcome = platform::FolderRemoval::Outcome;

TEST(FolderRemoval, RemovesAFolderTreeAndLeavesItsSiblings)
{
    TestEnvironment env;
    const fs::path data = env.dataHome() / "Chronodex";
    TestEnvironment::writeFile(data / "logs/CHX.log", "x");
    TestEnvironment::writeFile(env.dataHome() / "other/keep.txt", "x");
    TestEnvironment::writeFile(env.root() / "outside/precious.txt", "x");
    // A link inside the folder points outside it, so the check at the end shows the link was
    // removed without its target.
    fs::create_directory_symlink(env.root() / "outside", data / "link");

    // The trailing slash is accepted here and still names the same folder.
    const auto removal = platform::removeFolderTree(data.string() + "/");
    EXPECT_EQ(removal.outcome, Outcome::Removed) << removal.reason;
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(fs::exists(env.dataHome() / "other/keep.txt"));
    EXPECT_TRUE(fs::exists(env.root() / "outside/precious.txt"));

    // Removing a folder that is no longer there reports Missing rather than Refused.
    EXPECT_EQ(platform::removeFolderTree(data).outcome, Outcome::Missing);
}

TEST(FolderRemoval, RefusesEveryPathThatCouldTakeOtherFiles)
{
    TestEnvironment env;
    const fs::path home = env.home();
    // config is passed as a protected file below, so the settings folder holding it must be
    // refused.
    const fs::path config = env.root() / "settings/zb.xml";
    TestEnvironment::writeFile(home / "notes.txt", "x");
    TestEnvironment::writeFile(home / "work/report.txt", "x");
    TestEnvironment::writeFile(config, "x");
    TestEnvironment::writeFile(env.root() / "repository/format", "5");
    fs::create_directory_symlink(home, env.root() / "link-to-home");
    fs::create_directory_symlink(home / "work", env.root() / "link-to-work");
    fs::create_directory_symlink(env.root(), home / "link-to-root");
    // The snapshot of every path under the root lets the last check prove that no refused attempt
    // removed anything.
    const auto before = TestEnvironment::pathsUnder(env.root());

    const std::vector<std::string> hostile = {
        "",
        "/",
        "//",
        "~",
        "..",
        "relative/folder",
        home.string(),
        home.string() + "/",
        home.string() + "//",
        home.parent_path().string(),
        env.root().string(),
        (home / "work/..").string(),
        (home / "./work").string(),
        (env.root() / "link-to-home").string(),
        (env.root() / "link-to-home").string() + "/",
        (env.root() / "link-to-work").string(),
        (home / "link-to-root/home").string(),
        (home / "notes.txt").string(),
        (env.root() / "settings").string(),
    };
    // Each entry must be refused with a non-empty reason: empty, root, home or above, relative,
    // written with . or .., reached through a link, a plain file, or holding config.
    for (const auto& path : hostile) {
        const auto removal = platform::removeFolderTree(path, {config});
        EXPECT_EQ(removal.outcome, Outcome::Refused) << "'" << path << "'";
        EXPECT_FALSE(removal.reason.empty()) << path;
    }
    EXPECT_EQ(TestEnvironment::pathsUnder(env.root()), before);
}

TEST(FolderRemoval, ComparesWholeComponents)
{
    // A trailing slash is ignored and every absolute path is inside "/".
    EXPECT_TRUE(platform::isSameOrInside("/home/ann", "/home/ann"));
    EXPECT_TRUE(platform::isSameOrInside("/home/ann/", "/home"));
    EXPECT_TRUE(platform::isSameOrInside("/home/ann/x", "/"));
    // "/home/anna" shares the text "/home/ann" but not a whole component, so it is not inside.
    EXPECT_FALSE(platform::isSameOrInside("/home/anna", "/home/ann"));
    EXPECT_FALSE(platform::isSameOrInside("/home", "/home/ann"));
}

// The folder is swapped for a link to other files between the check and the removal: what the
// link points at stays, and the folder moved aside is left too (it is no longer at the path).
TEST(FolderRemoval, ALinkSwappedInAfterTheCheckIsNeverFollowed)
{
    TestEnvironment env;
    const fs::path data = env.dataHome() / "Chronodex";
    TestEnvironment::writeFile(data / "CHX.log", "x");
    TestEnvironment::writeFile(env.root() / "outside/precious.txt", "x");

    // The third argument runs between the check and the removal; here it moves the folder aside
    // and puts a link at its path.
    const auto removal = platform::removeFolderTree(data, {}, [&] {
        fs::rename(data, env.root() / "moved-aside");
        fs::create_directory_symlink(env.root() / "outside", data);
    });
    EXPECT_EQ(removal.outcome, Outcome::Refused) << removal.reason;
    // The reason text must match exactly.
    EXPECT_EQ(removal.reason, "it is a symbolic link");
    EXPECT_TRUE(fs::exists(env.root() / "outside/precious.txt"));
    // The link is left at the folder's path, and the folder moved aside keeps its file.
    EXPECT_TRUE(fs::is_symlink(data));
    EXPECT_TRUE(fs::exists(env.root() / "moved-aside/CHX.log"));
}
