// Removing the file-manager extension and, when the user asks for it, the history and the data.
#include "rigging/ActionFrame.h"
#include "rigging/AppDataRemoval.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/PendingRemovals.h"
#include "rigging/RemovalActions.h"
#include "rigging/UninstallDialog.h"

#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <sys/stat.h>
#include <unistd.h>

namespace rigging {
namespace {

namespace fs = std::filesystem;

bool moduleIsThere(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Answers the folders that stayed, each also in an ERROR line. The list of removals waiting for
// a restart lives in the data folder and goes with it.
std::vector<AppDataFolder> deleteFolders(const AppDataRemoval& removal, const wchar_t* source)
{
    const auto kept = removal.deleteFolders();
    for (const auto& folder : kept)
        logError(source, L"Not deleted: " + StringUtil::convertFromUTF8(folder.path.string()) + L" ("
                             + StringUtil::convertFromUTF8(folder.refusal) + L")");
    return kept;
}

void reportFoldersKept(const InstallSession& session, const std::vector<AppDataFolder>& kept)
{
    if (kept.empty())
        return;
    std::wstring text = L"These folders were not deleted:";
    for (const auto& folder : kept)
        text += L"\n  " + StringUtil::convertFromUTF8(folder.path.string()) + L" ("
                + StringUtil::convertFromUTF8(folder.refusal) + L")";
    showBox(session, text, BoxIcon::Warning);
}

} // namespace
} // namespace rigging

std::uint32_t DelayedRemoveShellExt(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"DelayedRemoveShellExt";
    return runActionWithItems(*session, SOURCE, 2, {0}, [&](const ActionItems& items) {
        if (!items[1].empty())
            return ACTION_SUCCEEDED;
        // The extension lives in the file manager's own folder, which is not ours to remove. Its
        // module is scheduled only where this user may remove it: an entry that cannot be
        // carried out would keep every later installation waiting for a restart.
        const fs::path module = toFileSystemPath(items[0]) / FILE_MANAGER_EXTENSION_NAME;
        if (moduleIsThere(module) && ::access(module.parent_path().c_str(), W_OK) == 0)
            scheduleRemovalAtRestart(module);
        showBox(*session, L"For a complete uninstall, please reboot at the end of this process!", BoxIcon::Information);
        return ACTION_SUCCEEDED;
    });
}

std::uint32_t RemoveAllAppData(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"RemoveAllAppData";
    return runActionWithItems(*session, SOURCE, 2, {}, [&](const ActionItems& items) {
        if (!items[1].empty())
            return ACTION_SUCCEEDED;
        const AppDataRemoval removal(PathUtil::getConfigFilePath(), items[0]);
        if (!askToDeleteData(*session, removal))
            return ACTION_SUCCEEDED;
        reportFoldersKept(*session, deleteFolders(removal, SOURCE));
        return ACTION_SUCCEEDED;
    });
}
