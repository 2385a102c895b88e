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

std::wstring listed(const std::vector<AppDataFolder>& folders)
{
    std::wstring text;
    for (const auto& folder : folders)
        text += L"\n  " + widePath(folder.path) + L" (" + StringUtil::convertFromUTF8(folder.refusal) + L")";
    return text;
}

// A working copy listed is Chronodex's own: one that stays (behind a link) was to go, so it
// fails the removal, where a repository the user made stays by right.
bool isChronodexWorkingCopy(const AppDataFolder& folder)
{
    return folder.kind == AppDataFolder::Kind::WorkingCopy;
}

// Deletes what was to go, the data folder last; each failure gets its ERROR line at once, while
// the log's folder is still there. Answers the folders that should have gone and did not.
std::vector<AppDataFolder> deleteFolders(const AppDataRemoval& removal, const wchar_t* source)
{
    std::vector<AppDataFolder> failed;
    for (const auto& folder : removal.folders()) {
        if (!folder.refusal.empty() && !isChronodexWorkingCopy(folder))
            continue;
        const std::string failure = removal.deleteFolder(folder);
        if (failure.empty())
            continue;
        logError(source, L"Not deleted: " + widePath(folder.path) + L" (" + StringUtil::convertFromUTF8(failure) + L")");
        failed.push_back({folder.kind, folder.path, failure});
    }
    return failed;
}

// What stays by the checks (a repository the user made) was named before deleting; it is said
// again as what it is, a folder kept, not a failure.
void reportFoldersKept(const InstallSession& session, const AppDataRemoval& removal)
{
    std::vector<AppDataFolder> kept;
    for (const auto& folder : removal.folders())
        if (!folder.refusal.empty() && !isChronodexWorkingCopy(folder))
            kept.push_back(folder);
    if (!kept.empty())
        showBox(session, L"Kept, as listed before:" + listed(kept), BoxIcon::Information);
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
        // The module stays in place until then, so that installing again finds it (and cancels
        // the removal); nothing needs a restart meanwhile.
        const fs::path module = toFileSystemPath(items[0]) / FILE_MANAGER_EXTENSION_NAME;
        if (!moduleIsThere(module))
            return ACTION_SUCCEEDED;
        if (::access(module.parent_path().c_str(), W_OK) != 0) {
            showBox(*session,
                    L"The file-manager extension " + widePath(module) + L" stays: its folder is not this user's to "
                        L"change; removing the installed files takes it.",
                    BoxIcon::Information);
            return ACTION_SUCCEEDED;
        }
        scheduleRemovalAtRestart(module);
        showBox(*session,
                L"The file-manager extension " + widePath(module) + L" is removed by the first chronodex-setup run "
                    L"after the machine next starts; installing again before that keeps it.",
                BoxIcon::Information);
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
        const auto failed = deleteFolders(removal, SOURCE);
        reportFoldersKept(*session, removal);
        if (failed.empty())
            return ACTION_SUCCEEDED;
        return failWithBox(*session, L"These folders could not be deleted:" + listed(failed), BoxIcon::Warning);
    });
}
