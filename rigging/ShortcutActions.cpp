// The shortcuts of Chronodex on the desktop and in the applications menu.
#include "rigging/ActionFrame.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/RemovalActions.h"
#include "rigging/Shortcut.h"

#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace rigging {
namespace {

namespace fs = std::filesystem;

// The names shown in the menu and on the desktop, which become each entry's name; the file names
// come from Shortcut.h.
constexpr const wchar_t* PROGRAM_DESCRIPTION = L"Chronodex";
constexpr const wchar_t* USER_GUIDE_DESCRIPTION = L"User Guide";
constexpr const wchar_t* UNINSTALL_DESCRIPTION = L"Uninstall Chronodex";

// Joins with a literal slash the wide-string folder that the action data gives, so "/opt/x" and
// "y" give "/opt/x/y".
std::wstring inFolder(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"/" + name;
}

std::wstring inFolder(const fs::path& folder, const char* name)
{
    // The path form converts the joined path back to a wide string, since createShortcut takes
    // wide strings.
    return StringUtil::convertFromUTF8((folder / name).string());
}

// The menu folder, created when missing. One that is there already is used as it is (a repair
// after an interrupted removal replaces our entries in it); one that is a link or no folder is not.
std::string menuFolderFault(const fs::path& menuFolder)
{
    std::error_code error;
    // The applications menu directory may not exist yet for a fresh account. Its errors are
    // ignored because the mkdir below reports any failure that matters.
    fs::create_directories(menuFolder.parent_path(), error);
    // mkdir rather than create_directories, so that an existing entry shows up as EEXIST and is
    // then checked instead of being accepted as it is.
    if (::mkdir(menuFolder.c_str(), 0755) == 0)
        return {};
    if (errno != EEXIST)
        return "it cannot be created: " + platform::errnoText(errno);
    struct stat status {};
    // lstat does not follow links, so a symbolic link to a folder is refused here just like a
    // file.
    if (::lstat(menuFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return "it is there but is no folder";
    return {};
}

void removeFileIfThere(const fs::path& file, const wchar_t* source)
{
    // A file that is already gone (ENOENT) is no error, so a removal can run again after a partial
    // one.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        logError(source, L"Could not remove " + StringUtil::convertFromUTF8(file.string()) + L": "
                             + StringUtil::convertFromUTF8(platform::errnoText(errno)));
}

} // namespace
} // namespace rigging

std::uint32_t CreateDesktopLinks(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"CreateDesktopLinks";
    // Reads one action-data item, the installation folder.
    return runActionWithItems(*session, SOURCE, 1, {0}, [&](const ActionItems& items) {
        const auto desktop = platform::desktopDirectory();
        // When no desktop folder is known, no shortcut is made and the action still succeeds.
        if (!desktop.empty())
            createShortcut(inFolder(items[0], PathUtil::getGuiProgramFileName()), {},
                           inFolder(desktop, PROGRAM_SHORTCUT), PROGRAM_DESCRIPTION, false, PROGRAM_ICON);
        return ACTION_SUCCEEDED;
    });
}

std::uint32_t CreateProgramFolderLinks(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"CreateProgramFolderLinks";
    // Four items: the installation folder, the menu folder name, the uninstall program and its
    // single argument.
    return runActionWithItems(*session, SOURCE, 4, {0, 2}, [&](const ActionItems& items) {
        const std::wstring& installFolder = items[0];
        const std::wstring& menuName = items[1];
        const auto programs = platform::programsMenuDirectory();
        // Unlike the desktop shortcut, which is simply skipped, a missing menu directory makes
        // this action fail.
        if (programs.empty() || !isPlainName(menuName)) {
            logError(SOURCE, L"The menu folder name '" + menuName + L"' is not one plain name.");
            logError(SOURCE, L"Failed.");
            return ACTION_FAILED;
        }
        const fs::path menuFolder = programs / toFileSystemPath(menuName);
        if (const auto fault = menuFolderFault(menuFolder); !fault.empty()) {
            logError(SOURCE, L"The menu folder " + StringUtil::convertFromUTF8(menuFolder.string()) + L": "
                                 + StringUtil::convertFromUTF8(fault));
            logError(SOURCE, L"Failed.");
            return ACTION_FAILED;
        }
        // createShortcut logs its own failures and is not checked here, so the action succeeds
        // even when an entry could not be written.
        createShortcut(inFolder(installFolder, PathUtil::getGuiProgramFileName()), {},
                       inFolder(menuFolder, PROGRAM_SHORTCUT), PROGRAM_DESCRIPTION, false, PROGRAM_ICON);
        // The user guide is a document, not one of our programs: it gets no program icon. It
        // lies in the installation's data folder.
        createShortcut(PathUtil::getDataFilePath(installFolder, PathUtil::getUserGuideFileName()), {},
                       inFolder(menuFolder, USER_GUIDE_SHORTCUT), USER_GUIDE_DESCRIPTION);
        // The uninstall entry runs items[2] with items[3] as its only argument, in a terminal and
        // with the program icon.
        createShortcut(items[2], {items[3]}, inFolder(menuFolder, UNINSTALL_SHORTCUT), UNINSTALL_DESCRIPTION,
                       true, PROGRAM_ICON);
        // Set only once the menu folder is in place, so a failed action leaves the property unset.
        session->setProperty(L"ARPINSTALLLOCATION", installFolder);
        return ACTION_SUCCEEDED;
    });
}

std::uint32_t RemoveDesktopLinks(rigging::InstallSession*)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"RemoveDesktopLinks";
    return runAction(SOURCE, [&] {
        const auto desktop = platform::desktopDirectory();
        if (!desktop.empty())
            removeFileIfThere(desktop / PROGRAM_SHORTCUT, SOURCE);
        return ACTION_SUCCEEDED;
    });
}

// Removes the three entries the installation made and then the menu folder, only when nothing
// else is left in it.
std::uint32_t RemoveProgramFolderLinks(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"RemoveProgramFolderLinks";
    // One item, the menu folder name. A name that is not plain fails before anything is touched.
    return runActionWithItems(*session, SOURCE, 1, {}, [&](const ActionItems& items) {
        const std::wstring& menuName = items[0];
        if (!isPlainName(menuName)) {
            logError(SOURCE, L"The menu folder name '" + menuName + L"' is not one plain name; nothing is removed.");
            return ACTION_FAILED;
        }
        const auto programs = platform::programsMenuDirectory();
        // With no known menu directory there is nothing to remove, which counts as success.
        if (programs.empty())
            return ACTION_SUCCEEDED;
        const fs::path menuFolder = programs / toFileSystemPath(menuName);
        struct stat status {};
        // A link or a file where the menu folder should be is left alone, and the action still
        // succeeds.
        if (::lstat(menuFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return ACTION_SUCCEEDED;
        for (const char* entry : {PROGRAM_SHORTCUT, USER_GUIDE_SHORTCUT, UNINSTALL_SHORTCUT})
            removeFileIfThere(menuFolder / entry, SOURCE);
        // rmdir removes only an empty folder. ENOTEMPTY or EEXIST both mean other entries are
        // still inside, so the folder is kept and no error is logged.
        if (::rmdir(menuFolder.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
            logError(SOURCE, L"Could not remove the menu folder " + StringUtil::convertFromUTF8(menuFolder.string())
                                 + L": " + StringUtil::convertFromUTF8(platform::errnoText(errno)));
        return ACTION_SUCCEEDED;
    });
}
