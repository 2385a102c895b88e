#include "rigging/setup/UninstallCommand.h"

#include "rigging/ActionFrame.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/InstallSession.h"
#include "rigging/RemovalActions.h"
#include "rigging/Shortcut.h"
#include "rigging/UninstallDialog.h"
#include "rigging/setup/ActionSequence.h"
#include "rigging/setup/PresetAnswerUserInterface.h"
#include "rigging/setup/SetupReport.h"
#include "rigging/setup/UserRegistration.h"

#include "zbcommon/StringUtil.h"

#include <memory>

namespace rigging::setup {

namespace {

std::wstring wide(const std::filesystem::path& path)
{
    return StringUtil::convertFromUTF8(path.string());
}

// Action data of two items, the second empty: no upgrade follows this removal.
std::wstring removalItems(const std::filesystem::path& folder)
{
    return wide(folder) + ITEM_SEPARATOR;
}

// Everything but the data, in removal order.
std::vector<ScheduledAction> removalActions(const InstallLayout& layout)
{
    return {
        {"StopSignalbox", StopSignalbox, L""},
        // The core server starts Watchpost again when it ends, so it goes first.
        {"StopHubworks", StopHubworks, L""},
        {"StopEventAdapter", StopEventAdapter, L""},
        {"StopDeleteServices", StopDeleteServices, L""},
        {"RemoveDesktopLinks", RemoveDesktopLinks, L""},
        {"RemoveProgramFolderLinks", RemoveProgramFolderLinks, MENU_FOLDER_NAME},
        {"DelayedRemoveShellExt", DelayedRemoveShellExt, removalItems(layout.extensionFolder)},
    };
}

// Last, so that no program started by the removal writes into a data folder just deleted.
ScheduledAction dataRemovalAction()
{
    return {"RemoveAllAppData", RemoveAllAppData, removalItems(ownDataFolder())};
}

} // namespace

int runUninstall(const InstallLayout& layout, const UninstallOptions& options, UserInterface& userInterface)
{
    std::unique_ptr<UserInterface> preset;
    if (options.data)
        preset = std::make_unique<PresetAnswerUserInterface>(
            userInterface, UNINSTALL_DIALOG_TITLE, *options.data == DataChoice::Delete ? DELETE_DATA_CHOICE : KEEP_DATA_CHOICE);
    InstallSession session(preset ? *preset : userInterface);
    SetupReport report;
    runActions(session, removalActions(layout), report, OnFailure::GoOn);
    unregisterPrograms(layout, report);
    removeDesktopFiles(layout, report);
    runActions(session, {dataRemovalAction()}, report, OnFailure::GoOn);
    if (report.anyFailed()) {
        report.step("removal", "finished with failures (see above)");
        return 1;
    }
    report.step("removal", "Chronodex is removed for this user");
    return 0;
}

} // namespace rigging::setup
