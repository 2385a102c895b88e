/*
 * Parses /proc/self/mountinfo into two parallel lists, mount points and file system types, and
 * answers which mount holds a path and what type that mount has. fromMountInfo splits the text
 * into lines and blank-separated fields and undoes octal escapes. mountPointOf picks the longest
 * mount point that contains the path by whole components, and fileSystemTypeOf looks that point up
 * again for its type.
 */
#include "platform/base/MountTable.h"

#include "platform/base/SystemError.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// mountinfo writes " ", "\t", "\n" and "\\" in paths as "\040", "\011", "\012" and "\134".
std::string unescapeOctal(std::string_view field)
{
    const auto isOctal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // Example: the digits 0, 4, 0 give 0*64 + 4*8 + 0 = 32, a blank. A backslash not
            // followed by three octal digits is kept as it is.
            text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

std::string_view fieldOf(std::string_view line, int index)
{
    std::size_t start = 0;
    for (int field = 0;; ++field) {
        while (start < line.size() && line[start] == ' ')
            ++start;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        // Runs of blanks count as one separator. An index past the last field gives an empty view,
        // which callers read as missing.
        if (start >= line.size())
            return {};
        if (field == index)
            return line.substr(start, end - start);
        start = end;
    }
}

// The optional fields between field 6 and the "-" vary in number; the type follows the "-".
std::string fileSystemTypeIn(std::string_view line)
{
    // Fields are counted from 0, so index 6 is the first optional field. For "36 35 98:0 / /mnt rw
    // master:1 - ext3 /dev/root rw", index 6 is "master:1", index 7 is the "-", and the type is
    // "ext3".
    for (int index = 6;; ++index) {
        const std::string_view field = fieldOf(line, index);
        if (field.empty())
            return {};
        if (field == "-")
            return unescapeOctal(fieldOf(line, index + 1));
    }
}

bool holds(const std::string& mountPoint, const std::string& path)
{
    if (mountPoint == "/")
        return !path.empty() && path.front() == '/';
    if (path.compare(0, mountPoint.size(), mountPoint) != 0)
        return false;
    // The match must end on a component boundary: "/home" holds "/home" and "/home/a" but not
    // "/homework".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

} // namespace

MountTable MountTable::current()
{
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
        throw SystemError("Could not read the mount table", "/proc/self/mountinfo", errno);
    std::ostringstream text;
    text << file.rdbuf();
    return fromMountInfo(text.str());
}

MountTable MountTable::fromMountInfo(std::string_view text)
{
    MountTable table;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        const std::string_view mountPoint = fieldOf(line, 4);
        if (!mountPoint.empty()) {
            table.mountPoints_.push_back(unescapeOctal(mountPoint));
            table.types_.push_back(fileSystemTypeIn(line));
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return table;
}

std::string MountTable::fileSystemTypeOf(const std::string& path) const
{
    const std::string mountPoint = mountPointOf(path);
    // Searching from the end picks the last listed mount at that point, which is the one mounted
    // over the others.
    for (std::size_t i = mountPoints_.size(); i-- > 0;) {
        if (mountPoints_[i] == mountPoint)
            return types_[i];
    }
    return {};
}

std::string MountTable::mountPointOf(const std::string& path) const
{
    std::string best = "/";
    for (const auto& mountPoint : mountPoints_)
        if (mountPoint.size() > best.size() && holds(mountPoint, path))
            best = mountPoint;
    return best;
}

} // namespace platform
