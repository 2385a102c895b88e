#include "rigging/setup/UninstallCommand.h"

#include "rigging/ActionFrame.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/InstallSession.h"
#include "rigging/RemovalActions.h"
#include "rigging/Shortcut.h"
#include "rigging/UninstallDialog.h"
#include "rigging/setup/ActionSequence.h"
#include "rigging/setup/PresetAnswerUserInterface.h"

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

std::vector<ScheduledAction> removalActions(const UninstallPlan& plan)
{
    return {
        {"StopSignalbox", StopSignalbox, L""},
        // The core server starts Watchpost again when it ends, so it goes first.
        {"StopHubworks", StopHubworks, L""},
        {"StopEventAdapter", StopEventAdapter, L""},
        {"StopDeleteServices", StopDeleteServices, L""},
        {"RemoveDesktopLinks", RemoveDesktopLinks, L""},
        {"RemoveProgramFolderLinks", RemoveProgramFolderLinks, MENU_FOLDER_NAME},
        {"DelayedRemoveShellExt", DelayedRemoveShellExt, removalItems(plan.programFolder)},
        {"RemoveAllAppData", RemoveAllAppData, removalItems(ownDataFolder())},
    };
}

} // namespace

bool uninstallChronodex(const UninstallPlan& plan, UserInterface& userInterface, SetupReport& report)
{
    std::unique_ptr<UserInterface> preset;
    if (plan.data)
        preset = std::make_unique<PresetAnswerUserInterface>(
            userInterface, UNINSTALL_DIALOG_TITLE, *plan.data == DataChoice::Delete ? DELETE_DATA_CHOICE : KEEP_DATA_CHOICE);
    InstallSession session(preset ? *preset : userInterface);
    return runActions(session, removalActions(plan), report, OnFailure::GoOn);
}

} // namespace rigging::setup
