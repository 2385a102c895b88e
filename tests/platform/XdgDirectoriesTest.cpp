/*
 * Checks the XDG base directory lookups: each follows its variable when it holds an absolute path
 * and otherwise falls back to a default under the home, or to /tmp for the runtime and temporary
 * folders. The desktop folder comes from XDG_DESKTOP_DIR in user-dirs.dirs, else home/Desktop.
 */
#include "platform/base/XdgDirectories.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using chxtest::TestEnvironment;

TEST(XdgDirectories, FollowTheEnvironment)
{
    TestEnvironment env;
    EXPECT_EQ(platform::homeDirectory(), env.home());
    EXPECT_EQ(platform::dataHome(), env.dataHome());
    EXPECT_EQ(platform::configHome(), env.configHome());
    EXPECT_EQ(platform::cacheHome(), env.cacheHome());
    EXPECT_EQ(platform::programsMenuDirectory(), env.dataHome() / "applications");
    EXPECT_EQ(platform::runtimeDirectory(), env.runtimeDir());
    EXPECT_EQ(platform::tempDirectory(), env.tempDir());
    EXPECT_EQ(platform::desktopDirectory(), env.home() / "Desktop");
}

TEST(XdgDirectories, UnsetOrRelativeVariablesFallBackToTheDefaults)
{
    TestEnvironment env;
    // Relative values are ignored as if unset, so each lookup falls back to its default.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        env.setVariable(name, "relative/path");
    EXPECT_EQ(platform::dataHome(), env.home() / ".local/share");
    EXPECT_EQ(platform::configHome(), env.home() / ".config");
    EXPECT_EQ(platform::cacheHome(), env.home() / ".cache");
    EXPECT_EQ(platform::tempDirectory(), "/tmp");
    // The runtime folder falls back to /tmp, not to a folder under the home.
    EXPECT_EQ(platform::runtimeDirectory(), "/tmp");

    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(platform::dataHome(), env.home() / ".local/share");
    EXPECT_EQ(platform::tempDirectory(), "/tmp");
}

TEST(XdgDirectories, DesktopComesFromUserDirs)
{
    TestEnvironment env;
    const auto userDirs = env.configHome() / "user-dirs.dirs";
    // Only a quoted value counts, and $HOME is replaced only when / follows it; $HOME/ gives the
    // home itself, while $HOMEX, an unquoted value or an empty file fall back to home/Desktop.
    const std::vector<std::pair<std::string, std::filesystem::path>> cases = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", env.home() / "Schreibtisch"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", env.home()},
        {"XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", env.home() / "Desktop"},
        {"XDG_DESKTOP_DIR=unquoted\n", env.home() / "Desktop"},
        {"", env.home() / "Desktop"},
    };
    for (const auto& [content, expected] : cases) {
        TestEnvironment::writeFile(userDirs, content);
        EXPECT_EQ(platform::desktopDirectory(), expected) << content;
    }
}
