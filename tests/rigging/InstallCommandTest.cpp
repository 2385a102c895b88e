// `chronodex-setup install` from what `cmake --install` placed (staged in a folder of the test),
// run twice in a temporary home with the real servers on the private bus and the fake user
// manager: the first run sets the user up, the second changes nothing and loses nothing.
#include "ProcessState.h"
#include "StagedInstallation.h"
#include "WaitFor.h"

#include "platform/base/SettingsFile.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

namespace {

// Every file below `root` with its content; the logs, which each run appends to, left out.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink())
            files[fs::relative(entry.path(), root).string()] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file() && entry.path().extension() != ".log")
            files[fs::relative(entry.path(), root).string()] = chxtest::TestEnvironment::readFile(entry.path());
    }
    return files;
}

class InstallCommandTest : public chxtest::StagedInstallation {
protected:
    chxtest::ProgramResult install() const { return setup({"install"}); }

    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path trackedFolder = environment.home() / "Desktop/My Tracked Folder";
};

TEST_F(InstallCommandTest, TheFirstRunSetsTheUserUpAndTheSecondChangesNothing)
{
    const auto first = install();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    for (const char* step : {"register hubworks: done", "register watchpost: done", "register signalbox: done",
                             "register lookglass: done", "file-manager extension: in place",
                             "create or upgrade the configuration file: done",
                             "create the repository (or use the one there): done",
                             "track the folder \"My Tracked Folder\" on the desktop: done",
                             "make the desktop shortcut: done", "make the applications menu entries: done",
                             "enable and start the systemd user units: done", "set the log level to 1 (errors only): done",
                             "start Chronodex: done", "Chronodex is set up for this user"})
        EXPECT_THAT(first.output, HasSubstr(step));
    // Only what happened: no removal was scheduled, so none is said to be cancelled.
    EXPECT_THAT(first.output, Not(HasSubstr("cancel a removal")));
    // Every step is said in words, none by the action's name.
    for (const char* name : {"CheckRemovedShellExt", "CreateConfigFile", "CreateRepository", "SetServiceConfig", "StartSystem"})
        EXPECT_THAT(first.output, Not(HasSubstr(std::string(name) + ":")));

    // What the installed system needs of the user's folders.
    const fs::path unit = environment.configHome() / "systemd/user/chronodex-server.service";
    EXPECT_THAT(chxtest::TestEnvironment::readFile(unit), HasSubstr((programFolder / "hubworks").string()));
    EXPECT_TRUE(fs::exists(environment.configHome() / "systemd/user/chronodex-event-adapter.service"));
    for (const char* name : {"Hubworks", "Watchpost", "Signalbox", "Lookglass"})
        EXPECT_TRUE(fs::exists(environment.dataHome() / "dbus-1/services" / (std::string("com.quarnel.Chronodex.") + name + ".service")))
            << name;
    EXPECT_TRUE(fs::exists(environment.dataHome() / "icons/hicolor/48x48/emblems/emblem-chronodex.png"));
    EXPECT_TRUE(fs::exists(environment.dataHome() / "applications/com.quarnel.Chronodex.Lookglass.desktop"));
    EXPECT_THAT(systemd->enabledUnits(), ElementsAre("chronodex-event-adapter.service", "chronodex-server.service"));
    EXPECT_EQ(platform::SettingsKey::open()->readNumber("loglevel"), 1);
    EXPECT_TRUE(fs::exists(repository / "format"));
    ZBConfiguration configuration;
    ASSERT_TRUE(configuration.load(StringUtil::convertFromUTF8(configFile.string())));
    std::vector<TrackingJob> jobs;
    ASSERT_EQ(configuration.getTrackingJobs(jobs), 1) << first.output;
    EXPECT_EQ(jobs[0].getPath().getLocalPath(), StringUtil::convertFromUTF8(trackedFolder.string()));
    EXPECT_TRUE(chxtest::waitFor([&] { return bus.processServing(std::string(COM_CLASS_ComEventAdapter.busName)) != 0; },
                                 std::chrono::seconds(60)))
        << "the system was not started";

    const auto before = snapshot(environment.home());
    const auto enabledBefore = systemd->enabledUnits();
    const auto second = install();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_THAT(second.output, HasSubstr("Using existing repository at " + repository.string()));
    EXPECT_THAT(second.output, HasSubstr("desktop files: 0 installed"));
    EXPECT_EQ(snapshot(environment.home()), before);
    EXPECT_EQ(systemd->enabledUnits(), enabledBefore);
}

TEST_F(InstallCommandTest, ARepairKeepsTheRepositoryTheConfigurationNames)
{
    const fs::path elsewhere = environment.root() / "history";
    {
        const auto first = chxtest::runProgram({(programFolder / "chronodex-setup").string(), "install", "--repository",
                                                elsewhere.string()},
                                               {{"CHX_NAUTILUS_EXTENSION_DIR", extensionFolder.string()}});
        ASSERT_EQ(first.exitCode, 0) << first.output;
    }
    EXPECT_TRUE(fs::exists(elsewhere / "format"));
    fs::remove(environment.configHome() / "systemd/user/chronodex-server.service");

    const auto repair = install();
    ASSERT_EQ(repair.exitCode, 0) << repair.output;
    EXPECT_THAT(repair.output, HasSubstr("Using existing repository at " + elsewhere.string()));
    EXPECT_FALSE(fs::exists(repository));
    EXPECT_TRUE(fs::exists(environment.configHome() / "systemd/user/chronodex-server.service"));
}

// `configure` makes the configuration file with the folder given; once the file is there it is
// only upgraded, and a folder given then is said to be unused instead of "done" alone.
TEST_F(InstallCommandTest, ConfigureSaysWhenItLeavesAGivenRepositoryFolderUnused)
{
    const fs::path first = environment.root() / "history";
    const fs::path second = environment.root() / "other history";
    const auto configuredRepository = [&] {
        ZBConfiguration configuration;
        EXPECT_TRUE(configuration.load(StringUtil::convertFromUTF8(configFile.string())));
        return StringUtil::convertToUTF8(configuration.getRepositoryPath());
    };

    const auto made = setup({"configure", "--repository=" + first.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_THAT(made.output, Not(HasSubstr("is not used")));
    EXPECT_EQ(configuredRepository(), first.string());

    for (const fs::path& given : {second, first}) {
        const auto again = setup({"configure", "--repository=" + given.string()});
        ASSERT_EQ(again.exitCode, 0) << again.output;
        if (given == first)
            EXPECT_THAT(again.output, Not(HasSubstr("is not used")));
        else
            EXPECT_THAT(again.output, HasSubstr("--repository " + given.string() + " is not used: the configuration file "
                                                + configFile.string() + " is there and is kept, naming the repository "
                                                + first.string()));
        EXPECT_EQ(configuredRepository(), first.string());
    }
}

// The desktop folder's step needs only the configuration and the repository: when it fails, the
// installation goes on with every later step, names the failed step with its reason and ends
// with status 1, as the removal does.
TEST_F(InstallCommandTest, AnUntrackableDesktopFolderIsReportedAndTheInstallationGoesOn)
{
    chxtest::TestEnvironment::writeFile(trackedFolder, "a file of the user's where the folder would go");

    const auto installed = install();

    EXPECT_EQ(installed.exitCode, 1) << installed.output;
    EXPECT_THAT(installed.output, HasSubstr("Failed to create desktop tracked folder.\n" + trackedFolder.string()
                                            + " is there and is not a folder."));
    EXPECT_THAT(installed.output, HasSubstr("track the folder \"My Tracked Folder\" on the desktop: failed: the "
                                            "action failed (its ERROR lines are above"));
    for (const char* step : {"make the desktop shortcut: done", "make the applications menu entries: done",
                             "enable and start the systemd user units: done",
                             "set the log level to 1 (errors only): done", "start Chronodex: done",
                             "installation: finished with failures (see above)"})
        EXPECT_THAT(installed.output, HasSubstr(step));
    EXPECT_THAT(installed.output, Not(HasSubstr("Chronodex is set up for this user")));
    EXPECT_EQ(chxtest::TestEnvironment::readFile(trackedFolder), "a file of the user's where the folder would go");
    EXPECT_THAT(systemd->enabledUnits(), ElementsAre("chronodex-event-adapter.service", "chronodex-server.service"));
    EXPECT_TRUE(fs::exists(environment.home() / "Desktop/Chronodex.desktop"));
}

// Installing again over a running system (an upgrade) ends the programs that run, found by their
// bus names, and the new installation starts its own: none of the old ones is left serving.
TEST_F(InstallCommandTest, InstallingOverARunningSystemLeavesOnlyTheNewProgramsRunning)
{
    const auto first = install();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto serving = [&](const ComClassAddress& server) { return bus.processServing(std::string(server.busName)); };
    ASSERT_TRUE(chxtest::waitFor([&] { return serving(COM_CLASS_ComEventAdapter) != 0; }, std::chrono::seconds(60)));
    const pid_t oldWatchpost = serving(COM_CLASS_ComEventAdapter);
    const pid_t oldCoreServer = serving(COM_CLASS_ComHubworks);
    ASSERT_NE(oldCoreServer, 0);

    const auto second = install();

    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_THAT(second.output, HasSubstr("end the running core server: done"));
    EXPECT_THAT(second.output, HasSubstr("end the running Watchpost: done"));
    EXPECT_FALSE(chxtest::processRuns(oldWatchpost));
    EXPECT_FALSE(chxtest::processRuns(oldCoreServer));
    EXPECT_TRUE(chxtest::waitFor([&] { return serving(COM_CLASS_ComEventAdapter) != 0; }, std::chrono::seconds(60)))
        << "the new system was not started";
    EXPECT_NE(serving(COM_CLASS_ComEventAdapter), oldWatchpost);
}

// `--help` is a request, not a mistake: every command and option, and status 0.
TEST_F(InstallCommandTest, HelpListsTheCommandsAndOptions)
{
    for (const char* asked : {"--help", "-h"}) {
        const auto help = setup({asked});
        EXPECT_EQ(help.exitCode, 0) << help.output;
        for (const char* said : {"install [--repository=<folder>]", "uninstall [--keep-data | --delete-data]",
                                 "--keep-data", "--delete-data", "configure [--repository=<folder>]"})
            EXPECT_THAT(help.output, HasSubstr(said)) << asked;
    }
    const auto wrong = setup({"--nonsense"});
    EXPECT_EQ(wrong.exitCode, 2) << wrong.output;
}

// Minimal sessions and containers run no systemd user manager: the bus runs the services, the
// system starts all the same, and the removal needs no manager either.
TEST_F(InstallCommandTest, WithoutAUserManagerTheBusRunsTheServices)
{
    systemd.reset();
    const auto installed = install();
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_THAT(installed.output, HasSubstr("services: no systemd user manager runs"));
    EXPECT_THAT(installed.output, Not(HasSubstr("enable and start the systemd user units")));
    EXPECT_THAT(installed.output, HasSubstr("start Chronodex: done"));
    EXPECT_FALSE(fs::exists(environment.configHome() / "systemd/user/chronodex-server.service"));
    for (const char* name : {"Hubworks", "Watchpost"}) {
        const fs::path serviceFile = environment.dataHome() / "dbus-1/services" / (std::string("com.quarnel.Chronodex.") + name + ".service");
        EXPECT_THAT(chxtest::TestEnvironment::readFile(serviceFile), Not(HasSubstr("SystemdService="))) << name;
    }
    EXPECT_TRUE(chxtest::waitFor([&] { return served(COM_CLASS_ComEventAdapter.busName); }, std::chrono::seconds(60)))
        << "the system was not started";

    const auto removed = setup({"uninstall", "--keep-data"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_THAT(removed.output, HasSubstr("stop, disable and remove the systemd user units: not needed"));
    EXPECT_TRUE(chxtest::waitFor([&] { return !served(COM_CLASS_ComEventAdapter.busName); }, std::chrono::seconds(60)));
}

// `cmake --install --prefix` as a user installs everything under that prefix (nothing into the
// configured one or the system's folders), the installed files name the programs there, and
// `chronodex-setup install` from there sets the user up with them.
TEST_F(InstallCommandTest, InstallingIntoAPrefixKeepsEveryPathThere)
{
    const fs::path prefix = environment.root() / "my prefix";
    for (const std::string component : {"Unspecified", "desktop"}) {
        // Every file cmake says it installed (the build's manifest is shared with the other tests).
        std::istringstream lines(chxtest::runProgramOrThrow(
            {"cmake", "--install", CHX_BUILD_TREE, "--prefix", prefix.string(), "--component", component}));
        int files = 0;
        for (std::string line; std::getline(lines, line);) {
            for (const std::string said : {"-- Installing: ", "-- Up-to-date: "})
                if (line.rfind(said, 0) == 0) {
                    EXPECT_EQ(line.find(prefix.string() + "/"), said.size()) << line;
                    ++files;
                }
        }
        EXPECT_GT(files, 0) << component;
    }
    const std::string hubworks = (prefix / "bin/hubworks").string();
    EXPECT_THAT(chxtest::TestEnvironment::readFile(prefix / "lib/systemd/user/chronodex-server.service"), HasSubstr(hubworks));
    EXPECT_THAT(chxtest::TestEnvironment::readFile(prefix / "share/dbus-1/services/com.quarnel.Chronodex.Hubworks.service"),
                HasSubstr(hubworks));
    EXPECT_THAT(chxtest::TestEnvironment::readFile(prefix / "share/applications/com.quarnel.Chronodex.Lookglass.desktop"),
                HasSubstr("Exec=\"" + (prefix / "bin/lookglass").string() + "\""));

    const auto installed = chxtest::runProgram({(prefix / "bin/chronodex-setup").string(), "install"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_THAT(installed.output, HasSubstr("register hubworks: done"));
    EXPECT_THAT(installed.output, HasSubstr("file-manager extension: installed in " + prefix.string()));
    EXPECT_THAT(installed.output, HasSubstr("XDG_DATA_DIRS: " + (prefix / "share").string() + " is not in it"));
    EXPECT_THAT(installed.output, HasSubstr("Chronodex is set up for this user"));
    EXPECT_THAT(chxtest::TestEnvironment::readFile(environment.configHome() / "systemd/user/chronodex-server.service"),
                HasSubstr(hubworks));
}

} // namespace
