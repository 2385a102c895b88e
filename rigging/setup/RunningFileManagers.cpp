/*
 * Scans /proc for the current user's processes whose command name is nautilus, and checks each
 * one's memory maps for the module's device and inode. It answers the ids of the processes that do
 * not map it.
 */
#include "rigging/setup/RunningFileManagers.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace rigging::setup {
namespace {

constexpr const char* FILE_MANAGER_COMMAND = "nautilus";

bool isUsersFileManager(const std::filesystem::path& process)
{
    struct stat status {};
    // A /proc entry is owned by the process's user, so its uid picks the user's own processes; a
    // process that ended meanwhile fails stat and is skipped.
    if (::stat(process.c_str(), &status) != 0 || status.st_uid != ::getuid())
        return false;
    std::ifstream comm(process / "comm");
    std::string name;
    return std::getline(comm, name) && name == FILE_MANAGER_COMMAND;
}

// Whether the process maps the file with this device and inode ("major:minor inode" in its maps).
bool mapsFile(const std::filesystem::path& process, const struct stat& file)
{
    char device[32];
    // This is the form maps uses, with at least two hex digits each: major 8 and minor 1 give
    // "08:01".
    std::snprintf(device, sizeof device, "%02x:%02x", ::major(file.st_dev), ::minor(file.st_dev));
    std::ifstream maps(process / "maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string address, permissions, offset, mappedDevice;
        unsigned long long inode = 0;
        // The match is by device and inode, not by path, so a process that mapped a different file
        // at the same path counts as without it.
        if (fields >> address >> permissions >> offset >> mappedDevice >> inode && inode == file.st_ino
            && mappedDevice == device)
            return true;
    }
    return false;
}

} // namespace

std::vector<pid_t> fileManagersWithoutModule(const std::filesystem::path& module)
{
    std::vector<pid_t> without;
    struct stat file {};
    if (::stat(module.c_str(), &file) != 0)
        return without;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes, and the check also keeps stol from meeting names
        // like "self".
        if (name.find_first_not_of("0123456789") != std::string::npos || !isUsersFileManager(entry.path()))
            continue;
        if (!mapsFile(entry.path(), file))
            without.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return without;
}

} // namespace rigging::setup
