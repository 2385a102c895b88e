#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace hubworks {

// Whether anything is at the path, a dangling link included.
inline bool pathExistsOnDisk(const std::string& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

// Whether the path is a folder itself, not a link to one.
inline bool pathIsRealDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::directory;
}

} // namespace hubworks
