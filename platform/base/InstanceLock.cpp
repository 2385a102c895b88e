/*
 * Takes, tests and writes a note in an exclusive kernel record lock on a lock file. tryAcquire
 * opens or creates the file, takes a non-blocking write lock over all of it and clears any old
 * note, and setNote later rewrites the note through that same descriptor. noteOfHolder opens the
 * file separately, read-only, asks the kernel whether any lock would conflict without taking one,
 * and only then reads the note. Reads and writes use explicit offsets, so no descriptor's file
 * position matters.
 */
#include "platform/base/InstanceLock.h"

#include "platform/base/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Open-file-description locks: like flock they belong to the open file and go with it, and
// unlike flock they can be tested without being taken.
struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // A length of 0 reaches to the end of the file however far it grows, so the lock covers the
    // note whatever its size.
    lock.l_len = 0;
    return lock;
}

int retryingFcntl(int fd, int command, struct flock& lock)
{
    int result = 0;
    do {
        // Only EINTR is retried; any other failure returns with errno intact so the caller can
        // tell a held lock from a real error.
        result = ::fcntl(fd, command, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

std::string readAll(int fd, const std::filesystem::path& file)
{
    std::string content;
    char buffer[512];
    off_t offset = 0;
    for (;;) {
        // pread from a running offset reads the file from its start whatever the descriptor's
        // position is.
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw SystemError("cannot read the lock file", file.string(), errno);
        if (count == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
}

} // namespace

std::optional<InstanceLock> InstanceLock::tryAcquire(const std::filesystem::path& lockFile)
{
    FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw SystemError("cannot open the lock file", lockFile.string(), errno);
    struct flock lock = wholeFile(F_WRLCK);
    // EAGAIN or EACCES means a conflicting lock exists; any other errno is a real failure.
    if (retryingFcntl(fd.get(), F_OFD_SETLK, lock) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return std::nullopt;
        throw SystemError("cannot lock the lock file", lockFile.string(), errno);
    }
    // A note left by a holder that died is not this holder's.
    if (::ftruncate(fd.get(), 0) != 0)
        throw SystemError("cannot write the lock file", lockFile.string(), errno);
    return InstanceLock(lockFile, std::move(fd));
}

std::optional<std::string> InstanceLock::noteOfHolder(const std::filesystem::path& lockFile)
{
    FileDescriptor fd(::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        throw SystemError("cannot open the lock file", lockFile.string(), errno);
    }
    struct flock lock = wholeFile(F_WRLCK);
    // The test asks with a write lock so that a lock of any kind conflicts, and the kernel
    // rewrites l_type to F_UNLCK when none would. The test uses its own open file description, so
    // a lock held by this same process is reported too.
    if (retryingFcntl(fd.get(), F_OFD_GETLK, lock) != 0)
        throw SystemError("cannot test the lock file", lockFile.string(), errno);
    if (lock.l_type == F_UNLCK)
        return std::nullopt;
    return readAll(fd.get(), lockFile);
}

void InstanceLock::setNote(const std::string& note)
{
    if (::ftruncate(fd_.get(), 0) != 0)
        throw SystemError("cannot write the lock file", path_.string(), errno);
    std::size_t written = 0;
    while (written < note.size()) {
        const ssize_t count = ::pwrite(fd_.get(), note.data() + written, note.size() - written,
                                       static_cast<off_t>(written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw SystemError("cannot write the lock file", path_.string(), errno);
        written += static_cast<std::size_t>(count);
    }
}

} // namespace platform
