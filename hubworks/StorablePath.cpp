#include "hubworks/StorablePath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hubworks {

namespace {

bool isControlCharacter(unsigned char character) { return character < 0x20 || character == 0x7f; }

std::string hexCode(unsigned char character)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", character);
    return text;
}

std::optional<std::string> whyUnreadable(const std::string& path)
{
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
    for (const char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        if (isControlCharacter(byte))
            printable += "\\x" + hexCode(byte).substr(2);
        else
            printable += character;
    }
    return printable;
}

std::optional<std::string> whyNotStorable(const std::string& path)
{
    for (const char character : path)
        if (isControlCharacter(static_cast<unsigned char>(character)))
            return "its name holds the control character " + hexCode(static_cast<unsigned char>(character))
                   + ", which the repository cannot store";
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional<std::string>("it vanished before it could be recorded")
                               : "it cannot be examined: " + std::string(std::strerror(errno));
    if (S_ISREG(status.st_mode))
        return whyUnreadable(path);
    if (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))
        return std::nullopt;
    return std::string("it is neither a file, a folder nor a symbolic link");
}

} // namespace hubworks
