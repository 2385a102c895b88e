#pragma once

#include <string>

namespace sdbus {
class IConnection;
}

namespace platform::dbus {

// The answers of the bus to RequestName.
enum class NameRequestResult { PrimaryOwner = 1, InQueue = 2, Exists = 3, AlreadyOwner = 4 };

// Asks the bus for a well-known name. With `queue` the caller waits in line behind the current
// owner and gets the name when it is released; without it the request fails with Exists.
// (The binding's own requestName cannot queue, so the bus method is called directly.)
// Throws sdbus::Error when the bus refuses the request itself.
NameRequestResult requestName(sdbus::IConnection& connection, const std::string& name, bool queue);

// Gives the name up, or leaves its queue. Throws sdbus::Error when the bus cannot be reached.
void releaseName(sdbus::IConnection& connection, const std::string& name);

} // namespace platform::dbus
