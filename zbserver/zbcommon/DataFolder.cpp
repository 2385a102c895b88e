/*
 * Names the data folder for files in the runtime folder. It uses the device and inode when stat
 * succeeds, and otherwise a build-independent hash of the normalised path; both are written as
 * lowercase hex.
 */
#include "zbcommon/DataFolder.h"

#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace {

std::string hex(std::uint64_t value)
{
    // Sixteen hex digits hold any 64-bit value, plus one byte for the terminator.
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

} // namespace

std::filesystem::path currentDataFolder()
{
    return std::filesystem::path(StringUtil::convertToUTF8(PathUtil::getDataDirectory()));
}

std::string runtimeNameOf(const std::filesystem::path& dataFolder)
{
    struct stat status {};
    if (::stat(dataFolder.c_str(), &status) == 0)
        return hex(status.st_dev) + "-" + hex(status.st_ino);
    return runtimePathNameOf(dataFolder);
}

// A trailing slash or a "." step names the same folder.
std::string runtimePathNameOf(const std::filesystem::path& dataFolder)
{
    // Appending "" and then taking parent_path gives one form: "/home/a/./" normalises to
    // "/home/a/", and both that and "/home/a" become "/home/a" before hashing.
    return "p" + hex(pathHash((dataFolder.lexically_normal() / "").parent_path().string()));
}
