#pragma once

#include <cstdint>

namespace rigging {
class InstallSession;
}

// The setup actions, exported by the library under the names an installation calls. Each takes
// the install session and returns 0 for success, 1 for failure; no exception leaves one.
#define CHX_RIGGING_EXPORT extern "C" __attribute__((visibility("default")))

CHX_RIGGING_EXPORT std::uint32_t AsyncExecute(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t CheckRemovedShellExt(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t CreateConfigFile(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t CreateDesktopTrackedFolder(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t CreateRepository(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t DummyCall(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t SetNormalLogLevel(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t SetServiceConfig(rigging::InstallSession* session);
CHX_RIGGING_EXPORT std::uint32_t StartSystem(rigging::InstallSession* session);
