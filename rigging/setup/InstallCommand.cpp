#include "rigging/setup/InstallCommand.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/AtomicFile.h"
#include "platform/dbus/NameOwner.h"
#include "platform/base/SettingsFile.h"
#include "rigging/AutostartEntry.h"
#include "rigging/PendingRemovals.h"
#include "rigging/RemovalActions.h"
#include "rigging/RemovalMark.h"
#include "rigging/SetupActions.h"
#include "rigging/Shortcut.h"
#include "rigging/setup/ActionSequence.h"
#include "rigging/setup/UserRegistration.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

namespace rigging::setup {
namespace {

constexpr const char* CANCEL_EXTENSION_REMOVAL_STEP = "cancel a removal of the file-manager extension still scheduled";

std::wstring wide(const std::filesystem::path& path)
{
    return StringUtil::convertFromUTF8(path.string());
}

bool isRepository(const std::wstring& folder)
{
    return FileUtil::fileExists(folder + L"/format") && FileUtil::fileExists(folder + L"/hooks");
}

// The repository the configuration names where it is there, so that a repair never points the
// system elsewhere; else the one asked for, else "repository" in the data folder.
std::wstring repositoryFolder(const std::wstring& configFile, const InstallOptions& options)
{
    ZBConfiguration configuration;
    if (FileUtil::fileExists(configFile) && configuration.load(configFile) && !configuration.getRepositoryPath().empty()
        && (!options.repository || isRepository(configuration.getRepositoryPath())))
        return configuration.getRepositoryPath();
    if (options.repository)
        return wide(std::filesystem::absolute(*options.repository));
    return PathUtil::getDataDirectory() + L"/repository";
}

// A repository asked for that is not the one used is said, never dropped unseen.
void reportRepositoryChoice(const InstallOptions& options, const std::wstring& repository, SetupReport& report)
{
    if (options.repository && wide(std::filesystem::absolute(*options.repository)) != repository)
        report.step("repository", "--repository " + options.repository->string() + " is not used: the configuration "
                                      "names the repository " + StringUtil::convertToUTF8(repository)
                                      + ", which holds the history kept (the main window's \"Move...\" moves it)");
}

ScheduledAction configFileAction(const InstallOptions& options)
{
    const std::wstring configFile = PathUtil::getConfigFilePath();
    return {"create or upgrade the configuration file", &CreateConfigFile,
            configFile + L"<>" + repositoryFolder(configFile, options)};
}

// What every later step works on: when one fails, the installation stops there.
std::vector<ScheduledAction> foundationActions(const InstallOptions& options)
{
    const std::wstring repository = repositoryFolder(PathUtil::getConfigFilePath(), options);
    return {
        configFileAction(options),
        {"create the repository (or use the one there)", &CreateRepository, repository},
    };
}

// Steps that need only the configuration and the repository, not one another: each runs even
// when one before it failed. Without a user manager the bus starts the services, so there is
// nothing to enable; the autostart entry, written either way, brings up the tray at log-in and,
// without the units, starts the system.
std::vector<ScheduledAction> independentActions(const InstallLayout& layout, ServiceRunner runner)
{
    std::vector<ScheduledAction> actions = {
        {"track the folder \"My Tracked Folder\" on the desktop", &CreateDesktopTrackedFolder, L""},
        {"make the desktop shortcut", &CreateDesktopLinks, wide(layout.programFolder)},
        {"make the applications menu entries", &CreateProgramFolderLinks,
         wide(layout.programFolder) + L"<>" + MENU_FOLDER_NAME + L"<>" + wide(layout.programFolder / "chronodex-setup")
             + L"<>uninstall"},
        {"enable and start the systemd user units", &SetServiceConfig, L""},
        {"start Chronodex at log-in", &CreateAutostartEntry, L""},
        {"set the log level to 1 (errors only)", &SetNormalLogLevel, L""},
        {"start Chronodex", &StartSystem, L""},
    };
    if (runner == ServiceRunner::Bus)
        std::erase_if(actions, [](const ScheduledAction& action) { return action.action == &SetServiceConfig; });
    return actions;
}

// The settings key the package writes, so that the log level set at the end has a place.
void createSettingsKey(SetupReport& report)
{
    const std::filesystem::path settings = platform::settingsFilePath();
    std::error_code error;
    if (std::filesystem::exists(settings, error)) {
        report.step("settings", "kept (" + settings.string() + ")");
        return;
    }
    try {
        std::filesystem::create_directories(settings.parent_path());
        platform::replaceFileAtomically(settings, "");
        report.step("settings", "created (" + settings.string() + ")");
    } catch (const std::exception& failure) {
        report.failed("settings", failure.what());
    }
}

bool anyProgramRunning()
{
    for (const auto busName : {COM_CLASS_ComTray.busName, COM_CLASS_ComHubworks.busName, COM_CLASS_ComEventAdapter.busName}) {
        bool owned = false;
        if (platform::dbus::isNameOwned(std::string(busName), owned) == platform::S_OK && owned)
            return true;
    }
    return false;
}

// Programs of an earlier installation that still run would serve until the next log-in, the new
// ones unused: they end first, as the removal ends them (found by their bus names, so only
// Chronodex's own), and the last step starts the new ones.
void endRunningPrograms(UserInterface& userInterface, SetupReport& report)
{
    if (!anyProgramRunning())
        return;
    runActions(userInterface,
               {{"end the running Signalbox", &StopSignalbox, L""},
                // The core server starts Watchpost again when it ends, so it goes first.
                {"end the running core server", &StopHubworks, L""},
                {"end the running Watchpost", &StopEventAdapter, L""}},
               report, OnFailure::GoOn);
}

void performDueRemovals(SetupReport& report)
{
    try {
        const DueRemovals due = performRemovalsDueAfterRestart();
        for (const std::filesystem::path& removed : due.removed)
            report.step("removed after the restart", removed.string());
        for (const std::filesystem::path& kept : due.kept)
            report.step("kept, not removed after the restart",
                        kept.string() + " (another file was put there after its removal was scheduled)");
    } catch (const std::exception& failure) {
        report.failed("removals due after the restart", failure.what());
    }
}

// Once the configuration is there: a file manager left open since a removal shows Chronodex again.
void takeAwayTheRemovalsMark(SetupReport& report)
{
    constexpr const char* STEP = "take away the mark of the last removal";
    try {
        if (takeAwayRemovalMark())
            report.step(STEP, "done (a file manager left open shows Chronodex again)");
    } catch (const std::exception& failure) {
        report.failed(STEP, failure.what());
    }
}

} // namespace

int runInstall(const InstallLayout& layout, const InstallOptions& options, UserInterface& userInterface)
{
    SetupReport report;
    // The installation keeps the file-manager extension, so a removal of it still scheduled goes
    // first, before the removals due after a restart would take it. Without one there is nothing
    // to say.
    if (removalScheduledOf(FILE_MANAGER_EXTENSION_NAME)
        && !runActions(userInterface, {{CANCEL_EXTENSION_REMOVAL_STEP, &CheckRemovedShellExt, L""}}, report))
        return 1;
    performDueRemovals(report);

    endRunningPrograms(userInterface, report);

    const ServiceRunner runner = availableServiceRunner();
    registerPrograms(layout, runner, report);
    installDesktopFiles(layout, report);
    checkDataFolderSearched(layout, report);
    checkFileManagerExtension(layout, report);
    createSettingsKey(report);
    if (report.anyFailed()) {
        report.step("installation", "stopped before the setup actions");
        return 1;
    }

    reportRepositoryChoice(options, repositoryFolder(PathUtil::getConfigFilePath(), options), report);
    if (!runActions(userInterface, foundationActions(options), report)) {
        report.step("installation", "stopped");
        return 1;
    }
    takeAwayTheRemovalsMark(report);
    // As the removal does: every step is tried, and the status says that one failed.
    runActions(userInterface, independentActions(layout, runner), report, OnFailure::GoOn);
    if (report.anyFailed()) {
        report.step("installation", "finished with failures (see above)");
        return 1;
    }
    report.step("installation", "Chronodex is set up for this user");
    return 0;
}

// A configuration file that is there is only upgraded: the repository it names stays, so a folder
// asked for is said to be unused, as the installation says it.
void reportConfiguredRepositoryKept(const InstallOptions& options, SetupReport& report)
{
    const std::wstring configFile = PathUtil::getConfigFilePath();
    if (!options.repository || !FileUtil::fileExists(configFile))
        return;
    ZBConfiguration configuration;
    const std::wstring named = configuration.load(configFile) ? configuration.getRepositoryPath() : std::wstring();
    if (!named.empty() && named == wide(std::filesystem::absolute(*options.repository)))
        return;
    report.step("repository", "--repository " + options.repository->string() + " is not used: the configuration file "
                                  + StringUtil::convertToUTF8(configFile) + " is there and is kept"
                                  + (named.empty() ? std::string() : ", naming the repository " + StringUtil::convertToUTF8(named)));
}

int runConfigure(const InstallOptions& options, UserInterface& userInterface)
{
    SetupReport report;
    reportConfiguredRepositoryKept(options, report);
    return runActions(userInterface, {configFileAction(options)}, report) ? 0 : 1;
}

} // namespace rigging::setup
