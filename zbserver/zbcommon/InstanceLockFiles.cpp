/*
 * Builds each program's two lock paths: its lock name inside the data folder, and a runtime-folder
 * file named from the lock name's stem, a dash, runtimeNameOf(dataFolder) and ".lock".
 */
#include "zbcommon/InstanceLockFiles.h"

#include "platform/base/XdgDirectories.h"
#include "zbcommon/DataFolder.h"

#include <string>

namespace {

std::vector<std::filesystem::path> lockFilesOf(const std::filesystem::path& dataFolder, const std::string& name)
{
    // rfind takes the last dot: "CHX-Server.lock" gives "CHX-Server"; a name with no dot gives
    // npos, which keeps it whole.
    const std::string stem = name.substr(0, name.rfind('.'));
    return {dataFolder / name, platform::runtimeDirectory() / (stem + "-" + runtimeNameOf(dataFolder) + ".lock")};
}

} // namespace

std::vector<std::filesystem::path> serverLockFiles(const std::filesystem::path& dataFolder)
{
    return lockFilesOf(dataFolder, SERVER_LOCK_FILE);
}

std::vector<std::filesystem::path> watchpostLockFiles(const std::filesystem::path& dataFolder)
{
    return lockFilesOf(dataFolder, WATCHPOST_LOCK_FILE);
}
