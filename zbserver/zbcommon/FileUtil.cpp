#include "zbcommon/FileUtil.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/StringUtil.h"

#include <filesystem>
#include <sys/stat.h>

bool FileUtil::fileExists(const std::wstring& path)
{
    std::wstring trimmed = StringUtil::removeTrailingSlash(path);
    if (trimmed.empty())
        trimmed = path;
    if (trimmed.empty())
        return false;
    struct stat status {};
    return ::lstat(platform::toUtf8(trimmed).c_str(), &status) == 0;
}

bool FileUtil::createDirectory(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    return std::filesystem::create_directories(platform::toUtf8(path), error) && !error;
}
