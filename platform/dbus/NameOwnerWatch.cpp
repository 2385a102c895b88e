/*
 * Each watch owns a session-bus connection, a match on the daemon's NameOwnerChanged signal for
 * one name, and a thread serving that connection. The destructor leaves the loop, joins the
 * thread, then drops the match.
 */
#include "platform/dbus/NameOwnerWatch.h"

#include "platform/dbus/EventLoop.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform::dbus {

NameOwnerWatch::NameOwnerWatch(const std::string& name, Handler changed)
    : connection_(sdbus::createSessionBusConnection())
{
    const std::string rule = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='"
                             + name + "'";
    // arg0 narrows the signal on the bus side; the name is compared again, and an empty new owner
    // means the name was released.
    match_ = connection_->addMatch(rule, [name, changed = std::move(changed)](sdbus::Message& signal) {
        std::string changedName, oldOwner, newOwner;
        signal >> changedName >> oldOwner >> newOwner;
        if (changedName == name)
            changed(!newOwner.empty());
    });
    // The binding's own background loop ends the process when the bus goes away.
    loop_ = std::thread([this] { serveUntilDisconnected(*connection_); });
}

NameOwnerWatch::~NameOwnerWatch()
{
    // The thread stops and is joined before the match is dropped, so no handler runs while it is
    // being removed.
    connection_->leaveEventLoop();
    loop_.join();
    match_.reset();
}

} // namespace platform::dbus
