#pragma once

#include "rigging/SetupActions.h"

#include <filesystem>

// An XDG autostart entry, which the desktops run at log-in, has the bus start Signalbox, which
// shows its icon (where the configuration enables it) and starts the system: without a systemd
// user manager nothing else starts the core server, which then starts Watchpost and brings every
// tracked folder up to date; with one, the units run already and the entry brings up the tray.
namespace rigging {

// "$XDG_CONFIG_HOME/autostart/chronodex.desktop".
std::filesystem::path autostartEntryPath();

} // namespace rigging

// Writes the autostart entry, replacing one that differs (a repair). No items.
CHX_RIGGING_EXPORT std::uint32_t CreateAutostartEntry(rigging::InstallSession* session);
// Removes the autostart entry when it is there. No items.
CHX_RIGGING_EXPORT std::uint32_t RemoveAutostartEntry(rigging::InstallSession* session);
