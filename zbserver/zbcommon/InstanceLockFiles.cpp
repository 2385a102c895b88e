#include "zbcommon/InstanceLockFiles.h"

#include "platform/base/XdgDirectories.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// FNV-1a: the same in every build, unlike std::hash.
std::uint64_t pathHash(const std::string& path)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : path) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::vector<std::filesystem::path> lockFilesOf(const std::filesystem::path& dataFolder, const std::string& name)
{
    const std::string stem = name.substr(0, name.rfind('.'));
    return {dataFolder / name, platform::runtimeDirectory() / (stem + "-" + runtimeNameOf(dataFolder) + ".lock")};
}

} // namespace

std::string runtimeNameOf(const std::filesystem::path& dataFolder)
{
    struct stat status {};
    if (::stat(dataFolder.c_str(), &status) == 0)
        return hex(status.st_dev) + "-" + hex(status.st_ino);
    return "p" + hex(pathHash((dataFolder.lexically_normal() / "").parent_path().string()));
}

std::vector<std::filesystem::path> serverLockFiles(const std::filesystem::path& dataFolder)
{
    return lockFilesOf(dataFolder, SERVER_LOCK_FILE);
}

std::vector<std::filesystem::path> watchpostLockFiles(const std::filesystem::path& dataFolder)
{
    return lockFilesOf(dataFolder, WATCHPOST_LOCK_FILE);
}

std::filesystem::path currentDataFolder()
{
    return std::filesystem::path(StringUtil::convertToUTF8(PathUtil::getDataDirectory()));
}
