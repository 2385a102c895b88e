#include "platform/dbus/EventLoop.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform::dbus {

bool serveUntilDisconnected(sdbus::IConnection& connection)
{
    try {
        connection.enterEventLoop();
        return true;
    } catch (const sdbus::Error&) {
        // The binding's loop reports a lost connection (Disconnected) by throwing.
        return false;
    }
}

} // namespace platform::dbus
