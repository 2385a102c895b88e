/*
 * Answers questions about files on disk through POSIX calls, std::filesystem and the platform's
 * embedded-version reader, converting each wide path to UTF-8 first.
 */
#include "zbcommon/FileUtil.h"

#include "platform/base/ProgramFile.h"
#include "platform/base/TextEncoding.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <filesystem>
#include <sys/stat.h>

bool FileUtil::fileExists(const std::wstring& path)
{
    std::wstring trimmed = StringUtil::removeTrailingSlash(path);
    // When trimming leaves nothing, the untrimmed path is tested instead.
    if (trimmed.empty())
        trimmed = path;
    if (trimmed.empty())
        return false;
    struct stat status {};
    // lstat does not follow symbolic links, so a link whose target is missing still counts as
    // existing.
    return ::lstat(platform::toUtf8(trimmed).c_str(), &status) == 0;
}

bool FileUtil::createDirectory(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    // create_directories returns false when the folder already existed, and the error_code
    // overload reports failure without throwing.
    return std::filesystem::create_directories(platform::toUtf8(path), error) && !error;
}

bool FileUtil::getFileVersion(int& major, int& minor, int& build, const std::wstring& path)
{
    major = minor = build = -1;
    if (path.empty())
        return false;
    const auto version = platform::readEmbeddedVersion(platform::toUtf8(path));
    if (!version)
        return false;
    major = (*version)[0];
    minor = (*version)[1];
    build = (*version)[2];
    // A version whose major part is -1 counts as no version.
    return major != -1;
}

bool FileUtil::getFileVersion(int& major, int& minor, int& build, const FileLocation& path)
{
    return getFileVersion(major, minor, build, path.getLocalPath());
}

bool FileUtil::getGuiVersion(int& major, int& minor, int& build)
{
    return getFileVersion(major, minor, build, PathUtil::getGuiProgramPath());
}
