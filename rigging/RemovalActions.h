#pragma once

#include "rigging/SetupActions.h"

// The actions that make and remove the shortcuts, stop and remove the services, schedule the
// file-manager extension's removal and delete the history and the application data, exported
// like the setup actions.

// Items: 0 the installation folder (it holds "lookglass").
CHX_RIGGING_EXPORT std::uint32_t CreateDesktopLinks(rigging::InstallSession* session);
// Items: 0 the installation folder, 1 the name of the menu folder (one plain name), 2 the setup
// command, 3 the argument that makes it remove Chronodex ("uninstall").
CHX_RIGGING_EXPORT std::uint32_t CreateProgramFolderLinks(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t RemoveDesktopLinks(rigging::InstallSession* session);
// Items: 0 the name of the menu folder.
CHX_RIGGING_EXPORT std::uint32_t RemoveProgramFolderLinks(rigging::InstallSession* session);

CHX_RIGGING_EXPORT std::uint32_t StopHubworks(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t StopEventAdapter(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t StopSignalbox(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t StopDeleteServices(rigging::InstallSession* session);

// Items: 0 the folder that holds the file-manager extension, 1 a marker (not empty: an upgrade).
// Schedules the extension module, not the folder, for removal once the machine has restarted.
CHX_RIGGING_EXPORT std::uint32_t DelayedRemoveShellExt(rigging::InstallSession* session);
// Items: 0 the application data folder, 1 a marker (not empty: an upgrade).
CHX_RIGGING_EXPORT std::uint32_t RemoveAllAppData(rigging::InstallSession* session);
