// CreateRepository: the repository at the installation's location, made by the core server.
#include "rigging/ActionFrame.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/ServerQuit.h"
#include "rigging/SetupActions.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"

#include <filesystem>

namespace rigging {
namespace {

constexpr const wchar_t* REPOSITORY_SOURCE = L"CreateRepository";

bool repositoryExists(const std::wstring& folder)
{
    return FileUtil::fileExists(folder + L"/format") && FileUtil::fileExists(folder + L"/hooks");
}

// Without the marker the repository is only ever kept, never deleted, so a marker that cannot be
// written costs the user nothing but an ERROR line.
void markAsCreated(const std::wstring& folder)
{
    try {
        markRepositoryAsCreated(toFileSystemPath(folder));
    } catch (const std::exception& error) {
        logError(REPOSITORY_SOURCE, L"The repository " + folder + L" cannot be marked as created by Chronodex, so removing the "
                             L"data will keep it: " + StringUtil::convertFromUTF8(error.what()));
    }
}

// The core server writes why it refused into its own log; the action's ERROR line names it.
void logRefusal(const std::wstring& folder)
{
    const std::filesystem::path serverLog = ownDataFolder() / "CHX-Server.log";
    std::error_code error;
    const std::wstring where = std::filesystem::is_regular_file(serverLog, error)
                                   ? L"its reason is in " + StringUtil::convertFromUTF8(serverLog.string())
                                   : std::wstring(L"it wrote no log file (log level 0)");
    logError(REPOSITORY_SOURCE, L"The core server did not create the repository at " + folder + L"; " + where + L".");
}

// The core server creates the repository and is then told to quit. A server that quits may end
// before it answers, so what counts is whether the repository is there afterwards.
std::uint32_t createWithCoreServer(const InstallSession& session, const FileLocation& location)
{
    const std::wstring folder = location.toString();
    SystemAdminDelegate admin;
    bool refused = false;
    callProgram(REPOSITORY_SOURCE, L"SystemAdmin", [&] { refused = !admin.createNewRepositoryAtUncPath(location); });
    if (refused) {
        logRefusal(folder);
        return failWithBox(session, L"Failed to create repository");
    }
    callProgram(REPOSITORY_SOURCE, L"SystemAdmin", [] { quitCoreServer(); });
    if (!repositoryExists(folder))
        return failWithBox(session, L"Failed to create repository");
    markAsCreated(folder);
    return ACTION_SUCCEEDED;
}

} // namespace
} // namespace rigging

std::uint32_t CreateRepository(rigging::InstallSession* session)
{
    using namespace rigging;
    return runActionWithItems(*session, REPOSITORY_SOURCE, 1, {0}, [&](const ActionItems& items) {
        const FileLocation location(items[0]);
        const std::wstring folder = location.toString();
        const bool made = !FileUtil::fileExists(folder);
        if (made && !FileUtil::createDirectory(folder))
            return failWithBox(*session, L"Failed to create path to repository");
        if (repositoryExists(folder)) {
            showBox(*session, L"Using existing repository at " + folder, BoxIcon::Information);
            return ACTION_SUCCEEDED;
        }
        const std::uint32_t result = createWithCoreServer(*session, location);
        if (result != ACTION_SUCCEEDED && made) {
            // The folder made for it goes again while empty, so no stray folder is left.
            std::error_code ignored;
            std::filesystem::remove(toFileSystemPath(folder), ignored);
        }
        return result;
    });
}
