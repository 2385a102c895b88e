#pragma once

#include "rigging/setup/InstallLayout.h"
#include "rigging/setup/SetupReport.h"

// Making what `cmake --install` placed the user's own: the programs registered with the session
// bus and the systemd user manager, the shared files the desktop reads copied into the user's
// data folder, the file manager's extension checked.
namespace rigging::setup {

// How the core server and Watchpost run: as systemd user units where a user manager runs, else
// (minimal sessions, containers) as D-Bus services the bus starts itself.
enum class ServiceRunner { UserManager, Bus };

// Whether a systemd user manager answers on the session bus.
ServiceRunner availableServiceRunner();

// Each program registers itself as the installed system runs it: the core server and Watchpost
// as systemd user units with their D-Bus service files naming them (or as plain D-Bus services
// without a user manager), Signalbox and Lookglass as D-Bus services. The bus then reads its
// service files again. Says which way was used.
void registerPrograms(const InstallLayout& layout, ServiceRunner runner, SetupReport& report);

// Desktop entries and the emblem, copied into $XDG_DATA_HOME under the same names when the
// installed copy differs from the user's (a copy that is the same is left alone).
void installDesktopFiles(const InstallLayout& layout, SetupReport& report);

// The desktop finds the installed icons (the emblems among them) and entries only in the folders
// XDG_DATA_DIRS names (default /usr/local/share:/usr/share) and the user's data folder; says so
// when the installation's share folder is in neither.
void checkDataFolderSearched(const InstallLayout& layout, SetupReport& report);

// The file manager loads extensions only from its own folder, which `cmake --install` writes;
// says whether the extension is there.
void checkFileManagerExtension(const InstallLayout& layout, SetupReport& report);

// The removal's counterparts: each program removes its own registration ("-UnregServer"; the
// service file directly when the program cannot run), and the user's copies of the desktop files
// go where they are still the installed ones (a copy the user changed stays).
void unregisterPrograms(const InstallLayout& layout, SetupReport& report);
void removeDesktopFiles(const InstallLayout& layout, SetupReport& report);

} // namespace rigging::setup
