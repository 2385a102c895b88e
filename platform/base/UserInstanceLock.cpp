/*
 * Builds per-user lock-file paths under the runtime directory and takes an exclusive, nonblocking
 * flock on them. The returned object keeps the descriptor that holds the lock, and the kernel
 * drops an flock lock when its holder dies.
 */
#include "platform/base/UserInstanceLock.h"

#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

std::string loginName()
{
    const uid_t uid = ::getuid();
    // Uses a fixed 16 KiB buffer. If getpwuid_r fails, including with ERANGE for a larger entry,
    // or finds no entry, the numeric uid serves as the name.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    // A user without a passwd entry (a container) still needs a name of its own.
    return std::to_string(uid);
}

} // namespace

std::filesystem::path UserInstanceLock::lockFileOf(const std::string& prefix)
{
    return runtimeDirectory() / (prefix + loginName() + ".lock");
}

std::filesystem::path UserInstanceLock::lockFileOf(const std::string& prefix, const std::string& scope)
{
    return runtimeDirectory() / (prefix + loginName() + "-" + scope + ".lock");
}

std::optional<UserInstanceLock> UserInstanceLock::tryAcquire(const std::string& prefix)
{
    return tryAcquireAt(lockFileOf(prefix));
}

std::optional<UserInstanceLock> UserInstanceLock::tryAcquireAt(const std::filesystem::path& lockFile)
{
    // O_CREAT lets whichever caller comes first create the file, with mode 0600.
    FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw SystemError("cannot open the lock file", lockFile.string(), errno);
    int result = 0;
    // Retried on EINTR. LOCK_NB turns a lock held elsewhere into an immediate EWOULDBLOCK, which
    // is reported as nullopt; any other errno throws.
    do {
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        throw SystemError("cannot lock the lock file", lockFile.string(), errno);
    }
    return UserInstanceLock(lockFile, std::move(fd));
}

} // namespace platform
