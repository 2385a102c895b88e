/*
 * Keeps a ShownNoticeIds as text: a fixed first line, the server's unique name, then one
 * "id<TAB>escaped key" line per entry. read answers empty for the whole file when any line is
 * malformed; write removes the file when no id is left. ownFileText reads only a regular file of
 * the current uid, up to LONGEST_FILE bytes.
 */
#include "platform/dbus/ShownNoticeIds.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace platform::dbus {

namespace {

constexpr const char* FIRST_LINE = "chronodex shown notices 1";
// 1 << 20 bytes, 1 MiB: a larger file is not read at all.
constexpr std::size_t LONGEST_FILE = 1 << 20;

// A key is a folder path: one line each, with '\' and line ends escaped.
std::string escapedKey(const std::string& key)
{
    std::string result;
    for (const char c : key) {
        if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else
            result += c;
    }
    return result;
}

// A backslash takes the next character, with n turned into a line end: "a\nb" written with a
// backslash gives a, line end, b, and "x\\" gives x\. A lone trailing backslash stays as it is.
std::string unescapedKey(const std::string& text)
{
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) {
            ++at;
            result += text[at] == 'n' ? '\n' : text[at];
        } else {
            result += text[at];
        }
    }
    return result;
}

// The file's text, when it is a regular file of this user.
std::string ownFileText(const std::filesystem::path& file)
{
    // O_NOFOLLOW refuses a symbolic link as the last path part; O_NONBLOCK keeps open from
    // blocking on a FIFO, which the S_ISREG test then rejects.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return {};
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()
        || static_cast<std::size_t>(status.st_size) > LONGEST_FILE)
        return {};
    // Sized from fstat; the loop stops at end of file or on an error, and resize keeps only the
    // bytes read, so a file that shrank meanwhile gives shorter text.
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

} // namespace

std::filesystem::path ShownNoticeIdFile::forBus(const std::string& busId)
{
    return runtimeDirectory() / ("chronodex-notices-" + std::to_string(::getuid()) + "-" + busId);
}

ShownNoticeIds ShownNoticeIdFile::read() const
{
    std::istringstream lines(ownFileText(file_));
    std::string line;
    ShownNoticeIds shown;
    // Without the exact first line and a non-empty server line the whole file reads as empty.
    if (!std::getline(lines, line) || line != FIRST_LINE || !std::getline(lines, shown.server) || shown.server.empty())
        return {};
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        std::uint32_t id = 0;
        // Digits before the tab are parsed; without a tab the range is empty and parsing fails.
        // "17\t/home/a" gives id 17 for "/home/a". Id 0, extra characters before the tab, or an id
        // above the uint32 range reject the file; a repeated key keeps its last id.
        const auto [end, error] = std::from_chars(line.data(), line.data() + (tab == std::string::npos ? 0 : tab), id);
        if (tab == std::string::npos || error != std::errc() || end != line.data() + tab || id == 0)
            return {};
        shown.ids[unescapedKey(line.substr(tab + 1))] = id;
    }
    return shown;
}

void ShownNoticeIdFile::write(const ShownNoticeIds& shown) const
{
    // With no ids nothing is written, not even the server; a file already missing is not an error.
    if (shown.ids.empty()) {
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
            throw SystemError("cannot remove", file_.string(), errno);
        return;
    }
    std::string text = std::string(FIRST_LINE) + "\n" + shown.server + "\n";
    // std::map iterates in key order, so the lines come out sorted by key.
    for (const auto& [key, id] : shown.ids)
        text += std::to_string(id) + "\t" + escapedKey(key) + "\n";
    replaceFileAtomically(file_, text);
}

} // namespace platform::dbus
