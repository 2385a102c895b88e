/*
 * Turns a path or URL a caller sent into the canonical absolute UTF-8 path the server works with,
 * or into an empty string where it refuses it.
 */
#include "hubworks/LocalPath.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/StringUtil.h"

#include <string_view>

namespace hubworks {

std::string localPath(const std::wstring& text)
{
    const FileLocation location(text);
    const std::string path = StringUtil::convertToUTF8(location.getLocalPath());
    if (path.empty() || path[0] != '/')
        return {};
    std::string canonical;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t end = rest.find('/');
        const std::string_view segment = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Empty segments from doubled or trailing "/" and "." segments are dropped:
        // "/home//ann/./docs/" gives "/home/ann/docs".
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
            return {};
        canonical += '/';
        canonical += segment;
    }
    // Only the root leaves nothing behind, so "/" gives "/".
    return canonical.empty() ? "/" : canonical;
}

} // namespace hubworks
