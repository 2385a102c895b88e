/*
 * Opens the working copy's database and takes a non-blocking write lock on the engine's lock
 * bytes, throwing std::system_error if either step fails. release, which the destructor also
 * calls, closes the descriptor, and closing it drops the lock.
 */
#include "WorkingCopyDatabaseLock.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace chxtest {

namespace {

// The database engine's lock bytes: the pending byte, the reserved byte and the shared range.
constexpr off_t LOCK_BYTES_START = 0x40000000;
constexpr off_t LOCK_BYTES_LENGTH = 2 + 510;

} // namespace

WorkingCopyDatabaseLock::WorkingCopyDatabaseLock(const std::filesystem::path& workingCopy)
{
    const std::filesystem::path database = workingCopy / ".svn" / "wc.db";
    fd_ = ::open(database.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "open " + database.string());
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = LOCK_BYTES_START;
    lock.l_len = LOCK_BYTES_LENGTH;
    // F_OFD_SETLK does not wait, so any conflicting lock makes the constructor throw at once.
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "lock " + database.string());
    }
}

WorkingCopyDatabaseLock::~WorkingCopyDatabaseLock()
{
    release();
}

void WorkingCopyDatabaseLock::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace chxtest
