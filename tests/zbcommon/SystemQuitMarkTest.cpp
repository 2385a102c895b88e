// A quit on purpose belongs to the data folder's path: a folder made again there, or another one
// moved or mounted into its place, keeps the mark, and the next start for that path takes it away.
// For a session waiting to start the system, a quit holds while the session where it was made
// lives.
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "zbcommon/SystemQuitMark.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

TEST(SystemQuitMarkTest, TheMarkFollowsThePathWhateverFolderIsThere)
{
    struct Case {
        const char* change;
        std::function<void(const fs::path& folder)> apply;
    };
    const Case cases[] = {
        {"the folder made again", [](const fs::path& folder) { fs::create_directories(folder); }},
        {"another folder moved into its place",
         [](const fs::path& folder) {
             const fs::path other = folder.parent_path() / "other";
             fs::create_directories(other / "inside");
             fs::rename(other, folder);
         }},
        {"the folder gone", [](const fs::path&) {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.change);
        chxtest::TestEnvironment environment;
        const fs::path dataFolder = environment.dataHome() / "Chronodex";
        const fs::path neighbour = environment.dataHome() / "Neighbour";
        fs::create_directories(dataFolder);
        fs::create_directories(neighbour);
        SystemQuitMark::set(dataFolder);
        SystemQuitMark::set(neighbour);
        // The old folder lives on elsewhere, so that no new one gets its inode number.
        fs::rename(dataFolder, environment.root() / "old data folder");
        each.apply(dataFolder);
        EXPECT_TRUE(SystemQuitMark::isSet(dataFolder)) << "a quit holds for the path";
        EXPECT_TRUE(SystemQuitMark::isSet(dataFolder / "." / "")) << "the same path written otherwise";

        SystemQuitMark::clear(dataFolder);
        EXPECT_FALSE(SystemQuitMark::isSet(dataFolder)) << "a start for the path takes its mark away";
        EXPECT_TRUE(SystemQuitMark::isSet(neighbour)) << "another data folder keeps its own";
    }
}

TEST(SystemQuitMarkTest, AQuitHoldsForAWaitingSessionWhileTheSessionWhereItWasMadeLives)
{
    chxtest::TestEnvironment environment;
    const fs::path dataFolder = environment.dataHome() / "Chronodex";
    fs::create_directories(dataFolder);
    chxtest::PrivateBus quitIn;

    SystemQuitMark::set(dataFolder, quitIn.address());
    EXPECT_TRUE(SystemQuitMark::holdsWhileItsSessionLives(dataFolder));
    quitIn.stop();
    EXPECT_FALSE(SystemQuitMark::holdsWhileItsSessionLives(dataFolder)) << "that session has ended";
    EXPECT_TRUE(SystemQuitMark::isSet(dataFolder)) << "what only follows the system still goes by the mark";

    struct Case {
        const char* quitIn;
        bool holds;
    };
    const std::string gone = "unix:path=" + (environment.runtimeDir() / "no-bus").string();
    for (const Case& each : {Case{"", true}, Case{gone.c_str(), false},
                             Case{"unix:abstract=/chx-test/no-bus-here,guid=0123", false},
                             Case{"tcp:host=localhost,port=9", true}, Case{"a text no bus reads", true}}) {
        SCOPED_TRACE(each.quitIn);
        SystemQuitMark::set(dataFolder, each.quitIn);
        EXPECT_EQ(SystemQuitMark::holdsWhileItsSessionLives(dataFolder), each.holds);
    }
    SystemQuitMark::clear(dataFolder);
    EXPECT_FALSE(SystemQuitMark::holdsWhileItsSessionLives(dataFolder));
}

} // namespace
