/*
 * Keeps the quit mark as a file in the runtime directory, named from the data folder's runtime
 * path name. set creates or truncates it and notes a session bus address, clear unlinks it, isSet
 * checks it, and holdsWhileItsSessionLives reads the address back and asks whether that bus has
 * ended. Opening uses O_NOFOLLOW and checking uses lstat, so a link at the mark's place is not
 * followed.
 */
#include "zbcommon/SystemQuitMark.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/XdgDirectories.h"
#include "platform/dbus/BusAddress.h"
#include "zbcommon/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace SystemQuitMark {

namespace {

// Only a regular file owned by the calling user's real uid counts; anything else there counts as
// no mark.
bool isOwnFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::getuid();
}

// The session's bus noted in the mark (empty when none is), or nothing when there is no mark.
std::optional<std::string> sessionOf(const std::filesystem::path& dataFolder)
{
    // O_NONBLOCK keeps the open from waiting on something such as a pipe, and the type and owner
    // are checked on the opened descriptor.
    platform::FileDescriptor fd(::open(fileOf(dataFolder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !isOwnFile(status))
        return std::nullopt;
    std::string text(4096, '\0');
    const ssize_t length = ::read(fd.get(), text.data(), text.size());
    // At most 4096 bytes are read; a failed read (-1) or an empty file gives an empty text, which
    // means a mark noting no session.
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

std::filesystem::path fileOf(const std::filesystem::path& dataFolder)
{
    return platform::runtimeDirectory() / ("CHX-Quit-" + runtimePathNameOf(dataFolder));
}

void set(const std::filesystem::path& dataFolder, const std::string& sessionBus)
{
    const std::filesystem::path mark = fileOf(dataFolder);
    platform::FileDescriptor fd(::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // An empty sessionBus leaves an empty file as the mark; an open failure leaves no mark and
    // reports nothing.
    if (!fd.valid() || sessionBus.empty())
        return;
    const std::string text = sessionBus + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd.get(), text.data(), text.size()); // unnoted: holds
}

void clear(const std::filesystem::path& dataFolder)
{
    ::unlink(fileOf(dataFolder).c_str());
}

// Only this user's own file counts: a runtime folder that falls back to /tmp is shared.
bool isSet(const std::filesystem::path& dataFolder)
{
    struct stat status {};
    return ::lstat(fileOf(dataFolder).c_str(), &status) == 0 && isOwnFile(status);
}

bool holdsWhileItsSessionLives(const std::filesystem::path& dataFolder)
{
    const std::optional<std::string> session = sessionOf(dataFolder);
    return session && (session->empty() || !platform::dbus::busHasEnded(*session));
}

} // namespace SystemQuitMark
