#include "rigging/UninstallDialog.h"

#include "zbcommon/StringUtil.h"

namespace rigging {

std::wstring dataRemovalListText(const AppDataRemoval& removal)
{
    std::wstring text;
    std::wstring deleted;
    std::wstring kept;
    for (const auto& folder : removal.folders()) {
        const std::wstring path = StringUtil::convertFromUTF8(folder.path.string());
        if (folder.refusal.empty())
            deleted += L"\n  " + path;
        else
            kept += L"\n  " + path + L" (" + StringUtil::convertFromUTF8(folder.refusal) + L")";
    }
    text += deleted.empty() ? std::wstring(L"\nDeleting finds no folder to delete.")
                            : L"\nDeleting removes these folders:" + deleted;
    if (!kept.empty())
        text += L"\nThese folders stay in any case:" + kept;
    return text;
}

std::wstring uninstallDialogText(const AppDataRemoval& removal)
{
    return L"Chronodex is about to be uninstalled.\n\nWhat should I do with your repository?"
           + dataRemovalListText(removal);
}

bool askToDeleteData(const InstallSession& session, const AppDataRemoval& removal)
{
    const std::vector<std::wstring> choices = {
        L"Keep my history and configuration data.\nI am upgrading to a newer version of Chronodex.",
        L"Delete all my history data.\nI will not use Chronodex again.",
    };
    return session.userInterface().choose(UNINSTALL_DIALOG_TITLE, uninstallDialogText(removal), choices,
                                          KEEP_DATA_CHOICE)
           == DELETE_DATA_CHOICE;
}

} // namespace rigging
