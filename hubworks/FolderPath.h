#pragma once

#include <string>

namespace hubworks {

// Whether `path` is `folder` or an item below it, by whole names ("/a/bc" is not below "/a/b").
inline bool isSameOrBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder
           || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
               && path[folder.size()] == '/');
}

} // namespace hubworks
