/*
 * Wraps a nonblocking eventfd whose counter carries notices. give adds one to the counter, and
 * take reads the counter and so resets it, which makes several gives before one take collapse into
 * a single notice.
 */
#include "platform/base/ThreadNotice.h"

#include "platform/base/SystemError.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

ThreadNotice::ThreadNotice() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!fd_.valid())
        throw SystemError("Cannot create an eventfd", "", errno);
}

bool ThreadNotice::give() noexcept
{
    const std::uint64_t one = 1;
    ssize_t written = 0;
    // Retries only when a signal interrupts the write; any other failure ends the loop and gives
    // false.
    do
        written = ::write(fd_.get(), &one, sizeof one);
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(sizeof one);
}

bool ThreadNotice::take() noexcept
{
    std::uint64_t count = 0;
    ssize_t read = 0;
    // An empty counter makes the nonblocking read fail with EAGAIN, which ends the loop and
    // reports that no notice was waiting.
    do
        read = ::read(fd_.get(), &count, sizeof count);
    while (read < 0 && errno == EINTR);
    return read == static_cast<ssize_t>(sizeof count) && count > 0;
}

} // namespace platform
