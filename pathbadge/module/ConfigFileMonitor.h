#pragma once

#include "pathbadge/module/GLibHandles.h"

#include <gio/gio.h>

#include <functional>
#include <string>

namespace pathbadge {

// Tells when a file changed, appeared or went (the core server writes the configuration file
// after every change of a job), once the writes have settled, on the main loop. The file and its
// folder need not exist yet.
class ConfigFileMonitor {
public:
    ConfigFileMonitor(const std::string& path, std::function<void()> onChange);
    ~ConfigFileMonitor();
    ConfigFileMonitor(const ConfigFileMonitor&) = delete;
    ConfigFileMonitor& operator=(const ConfigFileMonitor&) = delete;

private:
    static void onEvent(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    static gboolean onSettled(gpointer self);

    std::function<void()> onChange_;
    GObjectRef<GFileMonitor> monitor_;
    gulong handler_ = 0;
    SourceHandle settleTimer_;
};

} // namespace pathbadge
