/*
 * Turns paths into text a log line can show, and decides whether an item can be recorded in the
 * repository. printablePath walks the bytes: it copies each valid UTF-8 sequence and writes
 * control characters and stray bytes as \xNN. whyNameNotStorable checks only the name.
 * whyNotStorable adds checks of the item on disk and opens regular files to see that they can be
 * read. Each reason is a phrase ready for the log, and an empty optional means the item can be
 * stored.
 */
#include "hubworks/StorablePath.h"

#include "platform/base/TextEncoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hubworks {

namespace {

// Bytes 0x00 to 0x1f and DEL (0x7f) count. Bytes of 0x80 and above never do, so parts of
// multi-byte UTF-8 sequences pass.
bool isControlCharacter(unsigned char character) { return character < 0x20 || character == 0x7f; }

std::string hexCode(unsigned char character)
{
    char text[8];
    // Two hex digits, zero-padded: byte 0x07 gives "0x07", and the buffer holds those four
    // characters and the terminator.
    std::snprintf(text, sizeof text, "0x%02x", character);
    return text;
}

// Drops the "0x" prefix, so byte 0x1b becomes the four characters \x1b.
std::string escaped(unsigned char character) { return "\\x" + hexCode(character).substr(2); }

// The length of the UTF-8 sequence at `position`, 0 when no valid one starts there.
std::size_t utf8SequenceAt(const std::string& text, std::size_t position)
{
    const auto lead = static_cast<unsigned char>(text[position]);
    // The lead byte gives the length: below 0x80 one byte, 0xc0 to 0xdf two, 0xe0 to 0xef three,
    // 0xf0 and up four. A continuation byte (0x80 to 0xbf) in the lead position gives 0.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    // A sequence cut off by the end of the text counts as invalid instead of being read past the
    // end.
    if (length == 0 || position + length > text.size())
        return 0;
    // The library check decides whether exactly these bytes form valid UTF-8, and any failure
    // counts as no sequence.
    return platform::isValidUtf8(std::string_view(text).substr(position, length)) ? length : 0;
}

std::optional<std::string> whyUnreadable(const std::string& path)
{
    // Opening read-only is the whole test: the descriptor is closed at once and nothing is read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return "it cannot be read: " + std::string(std::strerror(errno));
    ::close(descriptor);
    return std::nullopt;
}

} // namespace

std::string printablePath(const std::string& path)
{
    std::string printable;
    printable.reserve(path.size());
    for (std::size_t position = 0; position < path.size();) {
        const auto byte = static_cast<unsigned char>(path[position]);
        const std::size_t length = utf8SequenceAt(path, position);
        // A control character is escaped even though it is a valid one-byte sequence. An invalid
        // byte is escaped alone and the scan resumes at the next byte. For example, Latin-1
        // "\xe9a" claims a three-byte sequence, fails validation and gives "\xe9" followed by "a".
        if (length == 0 || isControlCharacter(byte)) {
            printable += escaped(byte);
            ++position;
            continue;
        }
        printable.append(path, position, length);
        position += length;
    }
    return printable;
}

std::optional<std::string> whyNameNotStorable(const std::string& path)
{
    // Control characters are checked before UTF-8 validity, so a name with both problems reports
    // the first control character found.
    for (const char character : path)
        if (isControlCharacter(static_cast<unsigned char>(character)))
            return "its name holds the control character " + hexCode(static_cast<unsigned char>(character))
                   + ", which the repository cannot store";
    if (!platform::isValidUtf8(path))
        return std::string("its name is not valid UTF-8, which the repository cannot store");
    return std::nullopt;
}

std::optional<std::string> whyNotStorable(const std::string& path)
{
    if (std::optional<std::string> reason = whyNameNotStorable(path))
        return reason;
    struct stat status {};
    // lstat, not stat, so a symbolic link is judged as the link itself and not as its target.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional<std::string>("it vanished before it could be recorded")
                               : "it cannot be examined: " + std::string(std::strerror(errno));
    // Only regular files are opened. ENOENT from lstat means the item was removed between being
    // found and being checked.
    if (S_ISREG(status.st_mode))
        return whyUnreadable(path);
    // Folders and links need no check beyond their name.
    if (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))
        return std::nullopt;
    // Sockets, FIFOs and device nodes end here.
    return std::string("it is neither a file, a folder nor a symbolic link");
}

} // namespace hubworks
