/*
 * Decides whether a session bus has certainly ended by taking the local socket of each
 * ';'-separated "unix:" entry of its address and trying a non-blocking connect to it. Only a
 * refused connection or a missing socket file counts as ended; anything uncertain counts as still
 * there.
 */
#include "platform/dbus/BusAddress.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/XdgDirectories.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform::dbus {

namespace {

// Values in an address escape every byte but a few as "%xx".
std::string unescaped(const std::string& value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The check needs two characters after the '%': in "a%2" the '%' is copied as it is, while
        // a full "%xx" becomes one byte.
        if (value[i] == '%' && i + 2 < value.size()) {
            text += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            text += value[i];
        }
    }
    return text;
}

// The socket of one "unix:" entry ("path=" or "abstract="), with a leading NUL for abstract ones.
std::optional<std::string> socketOf(const std::string& entry)
{
    const std::string prefix = "unix:";
    if (entry.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::size_t at = prefix.size();
    while (at <= entry.size()) {
        // Each key=value pair ends at the next ',' or at the entry's end. The first "path=" or
        // "abstract=" pair wins, and other keys are skipped.
        const std::size_t end = std::min(entry.find(',', at), entry.size());
        const std::string pair = entry.substr(at, end - at);
        if (pair.compare(0, 5, "path=") == 0)
            return unescaped(pair.substr(5));
        if (pair.compare(0, 9, "abstract=") == 0)
            return std::string(1, '\0') + unescaped(pair.substr(9));
        at = end + 1;
    }
    return std::nullopt;
}

enum class Listener { There, Gone, Unknown };

Listener listenerAt(const std::string& socketName)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name that fills sun_path would leave no terminating NUL for a path socket, so such a name
    // gives no verdict, and neither does an empty one.
    if (socketName.empty() || socketName.size() >= sizeof address.sun_path)
        return Listener::Unknown;
    std::memcpy(address.sun_path, socketName.data(), socketName.size());
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return Listener::Unknown;
    // The length counts only the name's bytes, so an abstract name is not padded with the trailing
    // zeros of sun_path.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size());
    // On a non-blocking socket, EAGAIN (backlog full) and EINPROGRESS still show that something
    // listens.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN
        || errno == EINPROGRESS)
        return Listener::There;
    // ECONNREFUSED means the socket file exists with no listener, and ENOENT means it is gone; any
    // other failure, such as a permission error, decides nothing.
    return errno == ECONNREFUSED || errno == ENOENT ? Listener::Gone : Listener::Unknown;
}

} // namespace

std::string sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    return "unix:path=" + (runtimeDirectory() / "bus").string();
}

bool busHasEnded(const std::string& address)
{
    // Keeps an address with no entries at all, such as "" or ";;", from counting as ended.
    bool anyEntry = false;
    std::size_t at = 0;
    while (at <= address.size()) {
        const std::size_t end = std::min(address.find(';', at), address.size());
        const std::string entry = address.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        anyEntry = true;
        const std::optional<std::string> socketName = socketOf(entry);
        // One entry that is not a local socket, or whose socket is listening or uncertain, settles
        // the answer as not ended.
        if (!socketName || listenerAt(*socketName) != Listener::Gone)
            return false;
    }
    return anyEntry;
}

} // namespace platform::dbus
