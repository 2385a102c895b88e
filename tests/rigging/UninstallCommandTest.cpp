// `chronodex-setup uninstall` after a full `chronodex-setup install` from a staged
// `cmake --install`, in a temporary home with the real servers on the private bus and the fake
// systemd user manager: keeping the data leaves the history and the configuration, deleting it
// takes exactly Chronodex's folders.
#include "MachineRestart.h"
#include "StagedInstallation.h"
#include "WaitFor.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds LIMIT(60);

// Every file and link below `root`, relative to it; the logs left out.
std::set<std::string> filesUnder(const fs::path& root)
{
    std::set<std::string> files;
    std::error_code error;
    if (!fs::exists(root, error))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory() || entry.is_symlink())
            if (entry.path().extension() != ".log")
                files.insert(fs::relative(entry.path(), root).string());
    return files;
}

std::set<std::string> withoutPrefix(const std::set<std::string>& files, const std::string& prefix)
{
    std::set<std::string> rest;
    for (const auto& file : files)
        if (file.rfind(prefix, 0) != 0)
            rest.insert(file);
    return rest;
}

class UninstallCommandTest : public chxtest::StagedInstallation {
protected:
    UninstallCommandTest()
    {
        chxtest::TestEnvironment::writeFile(environment.home() / "notes.txt", "mine");
        chxtest::TestEnvironment::writeFile(shared / "beside the history.txt", "mine");
        chxtest::TestEnvironment::writeFile(environment.dataHome() / "applications/mine.desktop", "mine");
    }

    void installAndStart()
    {
        const auto installed = setup({"install", "--repository", repository.string()});
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
        ASSERT_TRUE(chxtest::waitFor([&] { return served(COM_CLASS_ComEventAdapter.busName); }, LIMIT))
            << "the system was not started";
        ASSERT_TRUE(fs::exists(repository / "format"));
        ASSERT_FALSE(systemd->enabledUnits().empty());
    }

    // What the removal takes in either case: the programs stopped, the services and
    // registrations gone, the shortcuts removed.
    void expectTheProgramsRemoved(const chxtest::ProgramResult& removal)
    {
        for (const auto name : {COM_CLASS_ComHubworks.busName, COM_CLASS_ComEventAdapter.busName, COM_CLASS_ComTray.busName})
            EXPECT_TRUE(chxtest::waitFor([&] { return !served(name); }, LIMIT)) << name;
        EXPECT_TRUE(systemd->enabledUnits().empty());
        for (const char* unit : {"chronodex-server.service", "chronodex-event-adapter.service"})
            EXPECT_FALSE(fs::exists(environment.configHome() / "systemd/user" / unit)) << unit;
        EXPECT_TRUE(filesUnder(environment.dataHome() / "dbus-1").empty());
        EXPECT_FALSE(fs::exists(environment.home() / "Desktop/Chronodex.desktop"));
        EXPECT_FALSE(fs::exists(environment.dataHome() / "applications/Chronodex"));
        EXPECT_TRUE(fs::exists(environment.dataHome() / "applications/mine.desktop"));
        EXPECT_THAT(removal.output, HasSubstr("stop, disable and remove the systemd user units: done"));
        EXPECT_THAT(removal.output, testing::ContainsRegex("(keep|delete) the history and the data: done"));
    }

    fs::path shared = environment.home() / "Shared";
    fs::path repository = shared / "history";
};

} // namespace

TEST_F(UninstallCommandTest, KeepingTheDataLeavesTheHistoryAndTheConfiguration)
{
    installAndStart();
    const auto removal = setup({"uninstall", "--keep-data"});
    EXPECT_EQ(removal.exitCode, 0) << removal.output;
    expectTheProgramsRemoved(removal);
    EXPECT_TRUE(fs::exists(repository / "format"));
    EXPECT_TRUE(fs::exists(configFile));
    EXPECT_THAT(chxtest::TestEnvironment::readFile(configFile), HasSubstr(repository.string()));
    // A file manager left open sees that Chronodex is gone although its configuration stays.
    EXPECT_TRUE(fs::exists(configFile.parent_path() / "uninstalled"));
    EXPECT_THAT(removal.output, HasSubstr("tell file managers left open that Chronodex is removed: done"));
}

// Without a flag the terminal asks; an answer that is no choice (here the end of the input)
// keeps the data.
TEST_F(UninstallCommandTest, AskingKeepsTheDataByDefault)
{
    installAndStart();
    const auto removal = setup({"uninstall"});
    EXPECT_EQ(removal.exitCode, 0) << removal.output;
    EXPECT_THAT(removal.output, HasSubstr("What should I do with your repository?"));
    EXPECT_THAT(removal.output, HasSubstr("Deleting removes these folders:\n  " + repository.string()));
    EXPECT_TRUE(fs::exists(repository / "format"));
    EXPECT_TRUE(fs::exists(configFile));
}

TEST_F(UninstallCommandTest, DeletingTheDataTakesExactlyChronodexsFolders)
{
    const auto before = filesUnder(environment.home());
    installAndStart();
    const auto removal = setup({"uninstall", "--delete-data"});
    EXPECT_EQ(removal.exitCode, 0) << removal.output;
    expectTheProgramsRemoved(removal);
    EXPECT_FALSE(fs::exists(repository));
    EXPECT_FALSE(fs::exists(environment.dataHome() / "Chronodex"));
    EXPECT_TRUE(fs::exists(shared / "beside the history.txt"));
    EXPECT_TRUE(fs::exists(environment.home() / "notes.txt"));
    // What stays: the user's files, the settings file, the desktop's tracked folder the
    // installation made for the user, and the Subversion library's per-user configuration,
    // which the user's own Subversion client shares.
    const auto stayed = [&] {
        return withoutPrefix(withoutPrefix(filesUnder(environment.home()), "Desktop/My Tracked Folder"), ".subversion/");
    };
    EXPECT_EQ(stayed(), before);

    EXPECT_THAT(removal.output, HasSubstr("--delete-data:\nDeleting removes these folders:\n  " + repository.string()));
    // What stays is named beside what goes, before anything goes.
    const std::string listing = removal.output.substr(0, removal.output.find("close the Chronodex windows"));
    EXPECT_THAT(listing, HasSubstr("\nThese stay in any case:"));
    EXPECT_THAT(listing, HasSubstr("\n  " + (environment.home() / "Desktop/My Tracked Folder").string()
                                   + " (a tracked folder, with your files in it)"));
    EXPECT_THAT(listing, HasSubstr("\n  " + (environment.configHome() / "Quarnel/Chronodex.conf").string()
                                   + " (the settings file)"));

    const auto again = setup({"uninstall", "--delete-data"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(stayed(), before);
}

// The user's own repository, holding another project, chosen as Chronodex's: the installation
// uses it as it is, and deleting the data keeps it whole and says so before and after.
TEST_F(UninstallCommandTest, DeletingTheDataKeepsARepositoryChronodexDidNotCreate)
{
    chxtest::runProgramOrThrow({"svnadmin", "create", repository.string()});
    const auto uuidBefore = chxtest::runProgramOrThrow({"svnlook", "uuid", repository.string()});
    installAndStart();
    const auto removal = setup({"uninstall", "--delete-data"});
    EXPECT_EQ(removal.exitCode, 0) << removal.output;
    EXPECT_THAT(removal.output, HasSubstr("These stay in any case:\n  " + repository.string()
                                          + " (Chronodex did not create it"));
    EXPECT_EQ(chxtest::runProgramOrThrow({"svnlook", "uuid", repository.string()}), uuidBefore);
    EXPECT_FALSE(fs::exists(environment.dataHome() / "Chronodex"));
    EXPECT_THAT(removal.output, HasSubstr("Kept, as listed before:\n  " + repository.string()));
    EXPECT_THAT(removal.output, testing::Not(HasSubstr(" ERROR ")));

    // Installing again with it tracks the desktop folder again.
    const auto again = setup({"install", "--repository", repository.string()});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(fs::is_directory(environment.home() / "Desktop/My Tracked Folder/.svn"));
}

// An upgrade: removed keeping the data, then a new module installed. Installing again keeps it,
// whether the machine restarted meanwhile or not.
TEST_F(UninstallCommandTest, AnUpgradeKeepsTheNewFileManagerModule)
{
    installAndStart();
    const auto removal = setup({"uninstall", "--keep-data"});
    ASSERT_EQ(removal.exitCode, 0) << removal.output;
    const fs::path module = extensionFolder / "libchronodex-pathbadge.so";
    const fs::path pendingRemovals = environment.dataHome() / "Chronodex/pending-removals";
    ASSERT_TRUE(fs::exists(pendingRemovals)) << "the removal scheduled nothing";
    fs::copy_file(module, module.string() + ".new");
    fs::rename(module.string() + ".new", module);

    chxtest::pretendTheMachineRestarted(pendingRemovals);
    const auto install = setup({"install"});
    EXPECT_EQ(install.exitCode, 0) << install.output;
    EXPECT_THAT(install.output, HasSubstr("The removal of " + module.string() + " that the uninstall scheduled is cancelled"));
    EXPECT_THAT(install.output, HasSubstr("cancel a removal of the file-manager extension still scheduled: done"));
    EXPECT_THAT(install.output, HasSubstr("file-manager extension: in place"));
    EXPECT_TRUE(fs::exists(module));
    EXPECT_FALSE(fs::exists(pendingRemovals));
}

// A whole installation's life on a machine that never restarts and has no user manager:
// install, remove keeping the data, install, remove deleting it, install again into a folder
// of the user's choice, remove and install once more. Every step ends with status 0, asks for no
// reboot, writes no ERROR line, and leaves the disk as it should.
TEST_F(UninstallCommandTest, InstallingAgainAfterEitherRemovalNeedsNoRestartAndNoHandWork)
{
    systemd.reset();
    const fs::path dataFolder = environment.dataHome() / "Chronodex";
    const fs::path ownRepository = dataFolder / "repository";
    const fs::path desktopFolder = environment.home() / "Desktop/My Tracked Folder";
    const fs::path module = extensionFolder / "libchronodex-pathbadge.so";
    const auto step = [&](const std::vector<std::string>& arguments) {
        const auto result = setup(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        for (const char* unwanted : {"reboot", " ERROR ", "warning:", "Could not open log file", "failed"})
            EXPECT_THAT(result.output, testing::Not(HasSubstr(unwanted))) << arguments[0];
        return result;
    };
    const auto expectInstalledWith = [&](const fs::path& repository) {
        EXPECT_TRUE(fs::exists(repository / "format")) << repository;
        EXPECT_THAT(chxtest::TestEnvironment::readFile(configFile), HasSubstr(repository.string()));
        EXPECT_TRUE(fs::is_directory(desktopFolder / ".svn")) << "the desktop folder is not tracked";
        EXPECT_TRUE(fs::exists(module));
    };
    const auto expectDeleted = [&] {
        EXPECT_FALSE(fs::exists(dataFolder));
        EXPECT_FALSE(fs::exists(desktopFolder / ".svn"));
        EXPECT_TRUE(fs::is_directory(desktopFolder));
    };

    step({"install"});
    expectInstalledWith(ownRepository);
    chxtest::TestEnvironment::writeFile(desktopFolder / "letter.txt", "mine");

    step({"uninstall", "--keep-data"});
    EXPECT_TRUE(fs::exists(ownRepository / "format"));
    step({"install"});
    expectInstalledWith(ownRepository);
    EXPECT_FALSE(fs::exists(dataFolder / "uninstalled")) << "the file manager would still see Chronodex removed";

    step({"uninstall", "--delete-data"});
    expectDeleted();
    step({"install", "--repository", repository.string()});
    expectInstalledWith(repository);
    EXPECT_FALSE(fs::exists(ownRepository));

    step({"uninstall", "--delete-data"});
    expectDeleted();
    EXPECT_FALSE(fs::exists(repository));
    step({"install"});
    expectInstalledWith(ownRepository);
    EXPECT_EQ(chxtest::TestEnvironment::readFile(desktopFolder / "letter.txt"), "mine");
    EXPECT_TRUE(fs::exists(shared / "beside the history.txt"));
}
