#pragma once

namespace sdbus {
class IConnection;
}

namespace platform::dbus {

// Serves the connection on the calling thread until leaveEventLoop() is called (answers true)
// or the bus connection is lost (answers false): a server without Qt ends with its bus.
bool serveUntilDisconnected(sdbus::IConnection& connection);

} // namespace platform::dbus
