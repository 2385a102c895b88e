/*
 * Gives the folder part of a path by cutting at its last slash.
 */
#include "pathbadge/core/RecentFolders.h"

namespace pathbadge {

std::wstring folderOf(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    // "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

} // namespace pathbadge
