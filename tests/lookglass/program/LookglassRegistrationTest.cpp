// The switches of the lookglass program that register it with the session bus, and a start
// where there is no window system to show the window on.
#include "PrivateBus.h"
#include "RunProgram.h"
#include "TestEnvironment.h"
#include "TopLevelWindows.h"

#include "interfaces/ComIdentifiers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture gives each test its own private bus and points XDG_DATA_HOME at a folder under the
// test root. The service file therefore lands where serviceFile expects it, and no registration
// reaches outside the test environment.
class LookglassRegistrationTest : public testing::Test {
protected:
    // Puts the program path in front of the switches and adds XDG_DATA_HOME unless the caller
    // already set it, since emplace keeps an existing key. It then runs the program to its end and
    // returns its exit code and output.
    chxtest::ProgramResult lookglass(std::vector<std::string> arguments,
                                     std::map<std::string, std::string> variables = {})
    {
        arguments.insert(arguments.begin(), CHX_LOOKGLASS_PROGRAM);
        variables.emplace("XDG_DATA_HOME", dataHome.string());
        return chxtest::runProgram(arguments, variables);
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    fs::path dataHome = environment.root() / "registered";
    // Registering writes this file under dbus-1/services of the data home, and its name matches
    // the Name= line the test expects inside it.
    fs::path serviceFile = dataHome / "dbus-1/services/com.quarnel.Chronodex.Lookglass.service";
};

TEST_F(LookglassRegistrationTest, EveryFormOfTheSwitchesWritesOrRemovesTheServiceFileAndShowsNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        bool registered;
    };
    // The cases run in order on one data home, so each starts from the state the one before left.
    // The switches are matched whatever their case and leading / or -. A registration switch still
    // counts after -Embedding, and further arguments after an unregistration are ignored. The last
    // case removes again with no file present and must still exit 0.
    const std::vector<Case> cases{
        {{"/RegServer"}, true},
        {{"-UnregServer"}, false},
        {{"-regserver"}, true},
        {{"/unregserver"}, false},
        {{"-Embedding", "/REGSERVER"}, true},
        {{"/UnRegServer", "further"}, false},
        {{"-UnregServer"}, false}, // nothing left to remove
    };
    for (const auto& c : cases) {
        const auto result = lookglass(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments.front() << ": " << result.output;
        EXPECT_EQ(fs::exists(serviceFile), c.registered) << c.arguments.front();
        if (c.registered) {
            const auto text = chxtest::TestEnvironment::readFile(serviceFile);
            // The Exec line holds the canonical path of the program followed by -Embedding, the
            // switch the bus start uses.
            EXPECT_EQ(text, "[D-BUS Service]\nName=com.quarnel.Chronodex.Lookglass\nExec="
                                + fs::canonical(CHX_LOOKGLASS_PROGRAM).string() + " -Embedding\n");
        }
    }
    EXPECT_EQ(bus.processServing(std::string(COM_CLASS_ComGUI.busName)), 0) << "registering never serves";
    EXPECT_TRUE(chxtest::TopLevelWindows().shown().empty()) << "registering never shows a window";
}

TEST_F(LookglassRegistrationTest, AServiceFolderThatCannotBeWrittenIsReportedInTheExitCode)
{
    fs::create_directories(dataHome);
    // A plain file named dbus-1 stands where the folder must be created, so writing
    // dbus-1/services fails.
    chxtest::TestEnvironment::writeFile(dataHome / "dbus-1", "a file where the folder belongs");

    const auto result = lookglass({"-RegServer"});
    EXPECT_EQ(result.exitCode, 1);
    // The failure must show up both as exit code 1 and as a message with the program's prefix that
    // names the folder it could not write.
    EXPECT_NE(result.output.find("lookglass: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("dbus-1"), std::string::npos) << result.output;
}

TEST_F(LookglassRegistrationTest, WithoutAWindowSystemItSaysSoAndServesNothing)
{
    // With all three variables empty, Qt has no display to connect to. The program must then exit
    // with 1 and its message without ever taking the bus name.
    const auto result = lookglass({"-Embedding"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("lookglass: "), std::string::npos) << result.output;
    EXPECT_EQ(bus.processServing(std::string(COM_CLASS_ComGUI.busName)), 0);
}

} // namespace
