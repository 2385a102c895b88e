#pragma once

#include "platform/base/UserUnitFile.h"
#include "platform/dbus/ServiceFile.h"
#include "zbcommon/ProgramCommandLine.h"

#include <chrono>
#include <filesystem>

// How Watchpost is registered with the session bus and the user's service manager.
namespace watchpost_registration {

inline constexpr const char* UNIT_NAME = "chronodex-event-adapter.service";
inline constexpr const char* SERVICE_NAME = "Chronodex Event Adapter";
// Stopping waits 1500 ms per watched job while its events drain; the limit leaves room for a
// few hundred jobs before the service manager kills the program.
inline constexpr std::chrono::seconds STOP_TIMEOUT{600};

// The bus starts the program with "-Embedding"; as a service, through the user unit.
platform::dbus::ServiceFileEntry serviceFile(const std::filesystem::path& executable, bool asService);
// The unit starts the program without arguments, as the service manager starts a service.
platform::UserUnit userUnit(const std::filesystem::path& executable);

// "RegServer" writes the bus's service file and removes the unit; "UnregServer" removes both;
// "Service" writes both, the service file naming the unit. Returns the process's result: 0, or 1
// after writing the failure to standard error.
int performRegistration(RegistrationRequest request, const std::filesystem::path& executable);

} // namespace watchpost_registration
