#pragma once

#include "pathbadge/module/GLibHandles.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pathbadge {

// Tells when one of some files of one folder changed, appeared or went (the core server writes
// the configuration file after every change of a job), once the writes have settled, on the
// main loop. The folder need not exist yet, and may be removed and made again (a removal that
// deletes the data folder, then an installation). A watch on a removed folder lasts as long as
// anything still holds one of its files open (the file manager's own log, for one), and never
// sees the folder made again: so the folder's parent, which stays, is watched too, and the
// folder's watch is made anew whenever the folder appears or goes.
class ConfigFileMonitor {
public:
    ConfigFileMonitor(const std::string& folder, std::vector<std::string> names, std::function<void()> onChange);
    ~ConfigFileMonitor();
    ConfigFileMonitor(const ConfigFileMonitor&) = delete;
    ConfigFileMonitor& operator=(const ConfigFileMonitor&) = delete;

private:
    class DirectoryWatch;

    void watchFolder();
    void settleSoon();
    static void onFolderEvent(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    static void onParentEvent(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    static gboolean onSettled(gpointer self);

    std::string folder_;
    std::string folderName_;
    std::vector<std::string> names_;
    std::function<void()> onChange_;
    std::unique_ptr<DirectoryWatch> parentWatch_;
    std::unique_ptr<DirectoryWatch> folderWatch_;
    SourceHandle settleTimer_;
};

} // namespace pathbadge
