#include "platform/base/FileDescriptor.h"

#include <unistd.h>

namespace platform {

int FileDescriptor::close() noexcept
{
    if (fd_ < 0)
        return 0;
    // The member becomes -1 before close runs, so a second call returns 0 and does nothing.
    return ::close(std::exchange(fd_, -1));
}

} // namespace platform
