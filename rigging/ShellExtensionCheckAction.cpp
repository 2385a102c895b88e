// CheckRemovedShellExt: an installation keeps the file-manager extension, so a removal of it that
// an earlier uninstall scheduled is cancelled. A module file can be replaced or removed while the
// file manager has it loaded, so nothing here waits for a restart.
#include "rigging/ActionFrame.h"
#include "rigging/PendingRemovals.h"
#include "rigging/SetupActions.h"

#include "zbcommon/StringUtil.h"

std::uint32_t CheckRemovedShellExt(rigging::InstallSession* session)
{
    using namespace rigging;
    return runGuarded(L"CheckRemovedShellExt", [&] {
        for (const std::filesystem::path& path : cancelRemovalsOf(FILE_MANAGER_EXTENSION_NAME))
            showBox(*session,
                    L"The removal of " + StringUtil::convertFromUTF8(path.string())
                        + L" that the uninstall scheduled is cancelled: the installation keeps it.",
                    BoxIcon::Information);
        return ACTION_SUCCEEDED;
    });
}
