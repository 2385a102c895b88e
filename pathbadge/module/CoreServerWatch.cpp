#include "pathbadge/module/CoreServerWatch.h"

namespace pathbadge {

CoreServerWatch::CoreServerWatch(const std::string& busName, std::function<void()> onStarted,
                                 std::function<void()> onEnded)
    : onStarted_(std::move(onStarted))
    , onEnded_(std::move(onEnded))
{
    // Called on the thread-default main context of this thread, the file manager's main loop; no
    // handler runs once the watch is undone.
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, busName.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                              &CoreServerWatch::onAppeared, &CoreServerWatch::onVanished, this, nullptr);
}

CoreServerWatch::~CoreServerWatch()
{
    g_bus_unwatch_name(watch_);
}

void CoreServerWatch::onAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self)
{
    static_cast<CoreServerWatch*>(self)->onStarted_();
}

void CoreServerWatch::onVanished(GDBusConnection*, const gchar*, gpointer self)
{
    static_cast<CoreServerWatch*>(self)->onEnded_();
}

} // namespace pathbadge
