#pragma once

#include <sdbus-c++/IConnection.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform::dbus {

// Follows whether a well-known name has an owner, on a session-bus connection and a thread of
// its own: `changed(true)` when a process takes the name, `changed(false)` when its owner
// leaves it or ends. The handler runs on the watch's thread and should only hand the news on.
// When the bus goes away the watch falls silent.
class NameOwnerWatch {
public:
    using Handler = std::function<void(bool owned)>;

    // Throws sdbus::Error when the bus cannot be reached.
    NameOwnerWatch(const std::string& name, Handler changed);
    // Returns once no handler runs any more.
    ~NameOwnerWatch();
    NameOwnerWatch(const NameOwnerWatch&) = delete;
    NameOwnerWatch& operator=(const NameOwnerWatch&) = delete;

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    sdbus::Slot match_;
    std::thread loop_;
};

} // namespace platform::dbus
