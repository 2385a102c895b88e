#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace pathbadge {

// Tells, on the main loop, each time the core server takes its name on the session bus (what it
// could not answer while it did not run, quit on purpose, which the module's questions never undo,
// or starting, can then be asked again) and each time it leaves it. Reaching the bus and following
// the name are asynchronous, so the file manager never waits for the bus.
class CoreServerWatch {
public:
    CoreServerWatch(const std::string& busName, std::function<void()> onStarted, std::function<void()> onEnded);
    ~CoreServerWatch();
    CoreServerWatch(const CoreServerWatch&) = delete;
    CoreServerWatch& operator=(const CoreServerWatch&) = delete;

private:
    static void onAppeared(GDBusConnection* connection, const gchar* name, const gchar* owner, gpointer self);
    static void onVanished(GDBusConnection* connection, const gchar* name, gpointer self);

    std::function<void()> onStarted_;
    std::function<void()> onEnded_;
    guint watch_ = 0;
};

} // namespace pathbadge
