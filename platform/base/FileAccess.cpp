/*
 * Classifies a path by trying to open it read-only and mapping the errno to a FileAccess value.
 */
#include "platform/base/FileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool parentFolderExists(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // The parent is the text before the last slash: "a/b" gives "a", "/x" gives "/", and a bare
    // name gives ".".
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat info {};
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

FileAccess probeFileAccess(const std::string& utf8Path)
{
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return FileAccess::Readable;
    }
    switch (errno) {
    case EACCES:
    case EPERM:
        return FileAccess::AccessDenied;
    case ENOENT:
        // ENOENT does not say which part is missing, so the parent is checked to tell a missing
        // file from a missing path.
        return parentFolderExists(utf8Path) ? FileAccess::FileNotFound : FileAccess::PathNotFound;
    case ENOTDIR:
        return FileAccess::PathNotFound;
    default:
        return FileAccess::OtherError;
    }
}

} // namespace platform
