/*
 * Builds an XDG desktop entry from a target, its arguments and how it is shown, and writes it at
 * the shortcut's path. commandOf turns the target into the entry's command, putting xdg-open in
 * front when the target is a regular file without execute permission. isOnTheDesktop then decides
 * whether the written file is also given mode 0755. A write failure is caught and logged, so the
 * caller learns of it only through the returned flag.
 */
#include "rigging/Shortcut.h"

#include "rigging/DeleteFolderTree.h"

#include "platform/base/TextEncoding.h"
#include "platform/base/XdgDirectories.h"
#include "platform/desktop/DesktopEntry.h"
#include "zbcommon/Logger.h"

#include <sys/stat.h>
#include <unistd.h>

namespace rigging {

namespace fs = std::filesystem;

namespace {

bool isOpenedRatherThanRun(const fs::path& target)
{
    struct stat status {};
    // A target that stat cannot reach, or that is a folder, counts as runnable, so its path goes
    // into the command as it stands.
    return ::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(target.c_str(), X_OK) != 0;
}

std::vector<std::string> commandOf(const std::wstring& target, const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> command;
    if (isOpenedRatherThanRun(toFileSystemPath(target)))
        command.push_back("xdg-open");
    command.push_back(platform::toUtf8(target));
    for (const auto& argument : arguments)
        command.push_back(platform::toUtf8(argument));
    return command;
}

bool isOnTheDesktop(const fs::path& link)
{
    std::error_code error;
    // With the error code, a missing desktop folder answers false instead of throwing. equivalent
    // compares the files themselves, so a differently spelled path to the same folder still
    // counts.
    return fs::equivalent(link.parent_path(), platform::desktopDirectory(), error);
}

} // namespace

bool createShortcut(const std::wstring& target, const std::vector<std::wstring>& arguments,
                    const std::wstring& linkPath, const std::wstring& description, bool inTerminal, const std::string& icon)
{
    platform::DesktopEntry entry;
    entry.name = platform::toUtf8(description);
    entry.command = commandOf(target, arguments);
    entry.terminal = inTerminal;
    entry.icon = icon;
    const fs::path link = toFileSystemPath(linkPath);
    try {
        platform::writeDesktopEntry(entry, link);
        // A failed chmod is only logged: the entry file exists, so the shortcut still counts as
        // written.
        if (isOnTheDesktop(link) && ::chmod(link.c_str(), 0755) != 0)
            Logger::getInstance()->error(L"Could not make the shortcut " + linkPath + L" executable.", L"createShortcut");
        return true;
    } catch (const std::exception& failure) {
        Logger::getInstance()->error(L"Could not write the shortcut " + linkPath + L": "
                                         + platform::fromUtf8(failure.what()),
                                     L"createShortcut");
        return false;
    }
}

} // namespace rigging
