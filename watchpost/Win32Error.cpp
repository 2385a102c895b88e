/*
 * Maps the errno of a failed POSIX call to the Windows error number that the directory watcher's
 * callers expect, using one switch with a catch-all.
 */
#include "watchpost/Win32Error.h"

#include <cerrno>

namespace win32 {

std::uint32_t fromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return ERROR_BAD_PATHNAME;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_OUTOFMEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
        return ERROR_NOT_ENOUGH_QUOTA;
    case EAGAIN:
        return ERROR_MAX_THRDS_REACHED;
    // Any errno not listed above, for example EIO, becomes ERROR_GEN_FAILURE.
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace win32
