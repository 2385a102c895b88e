#include "rigging/setup/UninstallCommand.h"

#include "rigging/ActionFrame.h"
#include "rigging/AppDataRemoval.h"
#include "rigging/AutostartEntry.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/InstallSession.h"
#include "rigging/PendingRemovals.h"
#include "rigging/RemovalMark.h"
#include "rigging/RemovalActions.h"
#include "rigging/ServiceUnits.h"
#include "rigging/Shortcut.h"
#include "rigging/UninstallDialog.h"
#include "rigging/setup/ActionSequence.h"
#include "rigging/setup/PresetAnswerUserInterface.h"
#include "rigging/setup/SetupReport.h"
#include "rigging/setup/UserRegistration.h"

#include "platform/base/UserUnitFile.h"
#include "platform/dbus/DesktopNotifications.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/LookglassWindows.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"


namespace rigging::setup {

namespace {

constexpr const char* STOP_UNITS_STEP = "stop, disable and remove the systemd user units";

std::wstring wideFolder(const std::filesystem::path& path)
{
    return StringUtil::convertFromUTF8(path.string());
}

// Action data of two items, the second empty: no upgrade follows this removal.
std::wstring removalItems(const std::filesystem::path& folder)
{
    return wideFolder(folder) + ITEM_SEPARATOR;
}

// Everything but the data, in removal order. Without a user manager there are no services to
// stop or delete: the bus ran the programs, which were quit.
std::vector<ScheduledAction> removalActions(const InstallLayout& layout, ServiceRunner runner)
{
    std::vector<ScheduledAction> actions = {
        {"quit Signalbox", StopSignalbox, L""},
        // The core server starts Watchpost again when it ends, so it goes first.
        {"quit the core server", StopHubworks, L""},
        {"quit Watchpost", StopEventAdapter, L""},
        {STOP_UNITS_STEP, StopDeleteServices, L""},
        {"remove the desktop shortcut", RemoveDesktopLinks, L""},
        {"remove the applications menu entries", RemoveProgramFolderLinks, MENU_FOLDER_NAME},
        {"no longer start Chronodex at log-in", RemoveAutostartEntry, L""},
        {"schedule the file-manager extension's removal", DelayedRemoveShellExt, removalItems(layout.extensionFolder)},
    };
    if (runner == ServiceRunner::Bus)
        std::erase_if(actions, [](const ScheduledAction& action) { return action.action == &StopDeleteServices; });
    return actions;
}

// Unit files an earlier installation with a user manager may have left.
void removeUnitFiles(SetupReport& report)
{
    for (const char* unit : {SERVER_UNIT, EVENT_ADAPTER_UNIT}) {
        try {
            if (platform::removeUserUnit(unit))
                report.step("unit file", std::string(unit) + " removed");
        } catch (const std::exception& failure) {
            report.failed("unit file " + std::string(unit), failure.what());
        }
    }
}

// Last, so that no program started by the removal writes into a data folder just deleted.
ScheduledAction dataRemovalAction(DataChoice data)
{
    return {data == DataChoice::Delete ? "delete the history and the data" : "keep the history and the data",
            RemoveAllAppData, removalItems(ownDataFolder())};
}

// Asks before anything is removed, so that the user answers at the start, not after the
// programs were stopped; the dialog of RemoveAllAppData then takes that answer.
DataChoice askFirst(UserInterface& userInterface)
{
    InstallSession session(userInterface);
    const AppDataRemoval removal(PathUtil::getConfigFilePath(), wideFolder(ownDataFolder()));
    return askToDeleteData(session, removal) ? DataChoice::Delete : DataChoice::Keep;
}

// "--delete-data" asks nothing, but the user still sees what goes and what stays before it goes.
void showWhatDeletingRemoves(UserInterface& userInterface)
{
    const AppDataRemoval removal(PathUtil::getConfigFilePath(), wideFolder(ownDataFolder()));
    userInterface.showBox(UNINSTALL_DIALOG_TITLE, L"--delete-data:" + dataRemovalListText(removal),
                          BoxIcon::Information);
}

// The list of removals waiting for a restart lived in the data folder, so the module's scheduled
// removal went with it.
void reportExtensionLeft(const InstallLayout& layout, SetupReport& report)
{
    const std::filesystem::path module = layout.extensionFolder / FILE_MANAGER_EXTENSION_NAME;
    std::error_code error;
    if (std::filesystem::exists(module, error) && !std::filesystem::exists(pendingRemovalListPath(), error))
        report.step("file-manager extension", module.string() + " stays: its scheduled removal went with the data "
                                                                "folder; removing the installed files takes it");
}

// First of all: an open window asks the core server for what it shows at the user's next action,
// so the bus would start the core server (and it Watchpost) again under the removal.
void closeWindows(SetupReport& report)
{
    constexpr const char* STEP = "close the Chronodex windows";
    const LookglassWindowsClosed closed = closeLookglassWindows();
    if (closed.left > 0) {
        report.failed(STEP, std::to_string(closed.left) + " of " + std::to_string(closed.found)
                                + " Lookglass processes did not end");
        return;
    }
    std::string outcome = closed.found == 0 ? "none was open" : std::to_string(closed.found) + " closed";
    if (closed.terminated > 0)
        outcome += " (" + std::to_string(closed.terminated) + " did not close when asked and were ended)";
    report.step(STEP, outcome);
}

// Once Signalbox has ended: the stops it left on the desktop say that changes are not recorded,
// which no longer means anything.
void closeNotices(SetupReport& report)
{
    constexpr const char* STEP = "close Chronodex's notices on the desktop";
    try {
        const std::size_t closed = platform::dbus::closeKeptNotices();
        report.step(STEP, closed == 0 ? "none was shown" : std::to_string(closed) + " closed");
    } catch (const std::exception& failure) {
        report.failed(STEP, failure.what());
    }
}

// Before the programs go: a file manager left open then asks nothing more, which would start the
// core server again while it is removed. Only where a configuration would have it ask.
void markChronodexRemoved(SetupReport& report)
{
    constexpr const char* STEP = "tell file managers left open that Chronodex is removed";
    try {
        if (FileUtil::fileExists(PathUtil::getConfigFilePath()))
            report.step(STEP, "done (" + leaveRemovalMark().string() + ")");
    } catch (const std::exception& failure) {
        report.failed(STEP, failure.what());
    }
}

} // namespace

int runUninstall(const InstallLayout& layout, const UninstallOptions& options, UserInterface& userInterface)
{
    const DataChoice data = options.data ? *options.data : askFirst(userInterface);
    if (options.data == DataChoice::Delete)
        showWhatDeletingRemoves(userInterface);
    PresetAnswerUserInterface answered(userInterface, UNINSTALL_DIALOG_TITLE,
                                       data == DataChoice::Delete ? DELETE_DATA_CHOICE : KEEP_DATA_CHOICE);
    SetupReport report;
    const ServiceRunner runner = availableServiceRunner();
    closeWindows(report);
    markChronodexRemoved(report);
    runActions(answered, removalActions(layout, runner), report, OnFailure::GoOn);
    closeNotices(report);
    if (runner == ServiceRunner::Bus) {
        report.step(STOP_UNITS_STEP, "not needed: no systemd user manager runs, the bus ran the programs");
        removeUnitFiles(report);
    }
    unregisterPrograms(layout, report);
    removeDesktopFiles(layout, report);
    runActions(answered, {dataRemovalAction(data)}, report, OnFailure::GoOn);
    if (data == DataChoice::Delete)
        reportExtensionLeft(layout, report);
    if (report.anyFailed()) {
        report.step("removal", "finished with failures (see above)");
        return 1;
    }
    report.step("removal", "Chronodex is removed for this user");
    return 0;
}

} // namespace rigging::setup
