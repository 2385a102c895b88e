/*
 * Produces systemd user unit text from a UserUnit, writes it atomically into the unit directory,
 * removes unit files, and reads the process's cgroup list to tell whether it runs inside a named
 * unit. userUnitText builds the text that writeUserUnit stores. The executable and each argument
 * go through quotedExecWord, so systemd's ExecStart= parsing gives them back unchanged.
 */
#include "platform/base/UserUnitFile.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <cerrno>
#include <fstream>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// systemd splits ExecStart= at blanks outside double quotes, reads C escapes inside them and
// expands "%" specifiers and "$" variables everywhere.
std::string quotedExecWord(const std::string& word)
{
    // Example: the word a"b%c becomes "a\"b%%c". A double quote or backslash gets a backslash in
    // front, and a percent or dollar sign is doubled.
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '%' || c == '$')
            quoted += c;
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

fs::path userUnitDirectory()
{
    return configHome() / "systemd/user";
}

std::string userUnitText(const UserUnit& unit)
{
    std::string exec = quotedExecWord(unit.executable.string());
    for (const auto& argument : unit.arguments)
        exec += " " + quotedExecWord(argument);
    // The line is left out entirely when no status is set.
    const std::string keptEnded = unit.restartPreventExitStatus
        ? "RestartPreventExitStatus=" + std::to_string(*unit.restartPreventExitStatus) + "\n"
        : std::string();
    return "[Unit]\n"
           "Description=" + unit.description + "\n"
           "\n"
           "[Service]\n"
           "Type=dbus\n"
           "BusName=" + unit.busName + "\n"
           "ExecStart=" + exec + "\n"
           "Restart=on-failure\n"
           + keptEnded +
           "KillSignal=SIGTERM\n"
           "TimeoutStopSec=" + std::to_string(unit.stopTimeout.count()) + "\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

void writeUserUnit(const UserUnit& unit, const fs::path& directory)
{
    replaceFileAtomically(directory / unit.name, userUnitText(unit));
}

bool removeUserUnit(const std::string& name, const fs::path& directory)
{
    const auto target = directory / name;
    if (::unlink(target.c_str()) == 0)
        return true;
    // A file that is already gone counts as nothing removed rather than as an error.
    if (errno == ENOENT)
        return false;
    throw SystemError("remove the user unit", target.string(), errno);
}

// Each line is "<hierarchy>:<controllers>:<path>"; a unit's process lies in a group named after it.
bool runsAsUserUnit(const std::string& name, const fs::path& cgroupFile)
{
    // A cgroup file that cannot be opened reads as empty, so the answer is false.
    std::ifstream lines(cgroupFile);
    for (std::string line; std::getline(lines, line);) {
        // Only the text after the last slash is compared, and it must equal the whole name. For
        // example, the line "0::/user.slice/app.service" matches "app.service" but not "app".
        const std::size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, std::string::npos, name) == 0)
            return true;
    }
    return false;
}

} // namespace platform
