/*
 * Builds the text of the uninstall question from an AppDataRemoval and asks it.
 * dataRemovalListText splits the removal's folders into those it deletes and those it refuses,
 * each with its refusal. It then adds the tracked folders and the user's own files that exist.
 * askToDeleteData puts that text under a fixed question and turns the chosen index into a yes or
 * no.
 */
#include "rigging/UninstallDialog.h"

#include "platform/base/SettingsFile.h"
#include "platform/base/XdgDirectories.h"
#include "zbcommon/StringUtil.h"

#include <filesystem>
#include <utility>

namespace rigging {

namespace {

std::wstring keptLine(const std::filesystem::path& path, const std::string& why)
{
    // Each kept line starts with a newline and two spaces, so the lines stack under their heading.
    return L"\n  " + StringUtil::convertFromUTF8(path.string()) + L" (" + StringUtil::convertFromUTF8(why) + L")";
}

bool isThere(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as there; a path that
    // cannot be examined counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// What no removal touches, where it is there: the tracked folders and the user's own settings.
std::wstring keptByEveryRemoval(const AppDataRemoval& removal)
{
    std::wstring kept;
    for (const std::filesystem::path& folder : removal.trackedFolders())
        if (isThere(folder))
            kept += keptLine(folder, "a tracked folder, with your files in it");
    const std::filesystem::path settings = platform::settingsFilePath();
    // The window geometry file is looked for beside the settings file, and Subversion's folder in
    // the home directory.
    const std::pair<std::filesystem::path, const char*> userFiles[] = {
        {settings, "the settings file"},
        {settings.parent_path() / "Lookglass.conf", "the main window's size and place"},
        {platform::homeDirectory() / ".subversion", "Subversion's configuration, which your own Subversion uses too"},
    };
    for (const auto& [path, why] : userFiles)
        if (isThere(path))
            kept += keptLine(path, why);
    return kept;
}

} // namespace

std::wstring dataRemovalListText(const AppDataRemoval& removal)
{
    std::wstring text;
    std::wstring deleted;
    std::wstring kept;
    for (const auto& folder : removal.folders()) {
        // An empty refusal means the removal deletes the folder; any other text is the reason it
        // is kept.
        if (folder.refusal.empty())
            deleted += L"\n  " + StringUtil::convertFromUTF8(folder.path.string());
        else
            kept += keptLine(folder.path, folder.refusal);
    }
    // With nothing to delete and nothing kept, the whole text is the single line saying no folder
    // was found.
    text += deleted.empty() ? std::wstring(L"\nDeleting finds no folder to delete.")
                            : L"\nDeleting removes these folders:" + deleted;
    kept += keptByEveryRemoval(removal);
    if (!kept.empty())
        text += L"\nThese stay in any case:" + kept;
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
    // KEEP_DATA_CHOICE is the default, so an empty answer or closed input keeps the data; only the
    // delete index answers true.
    return session.userInterface().choose(UNINSTALL_DIALOG_TITLE, uninstallDialogText(removal), choices,
                                          KEEP_DATA_CHOICE)
           == DELETE_DATA_CHOICE;
}

} // namespace rigging
