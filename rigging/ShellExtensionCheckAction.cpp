// CheckRemovedShellExt: an installation waits until a removed file-manager extension is gone.
#include "rigging/ActionFrame.h"
#include "rigging/PendingRemovals.h"
#include "rigging/SetupActions.h"

std::uint32_t CheckRemovedShellExt(rigging::InstallSession* session)
{
    using namespace rigging;
    return runGuarded(L"CheckRemovedShellExt", [&] {
        for (const std::filesystem::path& path : removalsWaitingForRestart()) {
            if (path.string().find(FILE_MANAGER_EXTENSION_NAME) != std::string::npos)
                return failWithBox(*session,
                                   L"You need to reboot before re-installing Chronodex. Please start this installation "
                                   L"again after rebooting!",
                                   BoxIcon::Information);
        }
        return ACTION_SUCCEEDED;
    });
}
