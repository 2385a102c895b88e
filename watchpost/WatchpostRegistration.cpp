/*
 * Builds the session bus's service file entry and the user unit for the program, and applies a
 * registration request with them. The platform calls can throw; performRegistration turns any
 * std::exception into a message and result 1.
 */
#include "watchpost/WatchpostRegistration.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/ExitStatus.h"

#include <cstdio>
#include <stdexcept>

namespace watchpost_registration {

platform::dbus::ServiceFileEntry serviceFile(const std::filesystem::path& executable, bool asService)
{
    platform::dbus::ServiceFileEntry entry;
    entry.busName = std::string(COM_CLASS_ComEventAdapter.busName);
    entry.executable = executable;
    // This is the exact text that WatchpostCommandLine::parse treats as watching.
    entry.arguments = {"-Embedding"};
    if (asService)
        entry.systemdService = UNIT_NAME;
    return entry;
}

platform::UserUnit userUnit(const std::filesystem::path& executable)
{
    platform::UserUnit unit;
    unit.name = UNIT_NAME;
    unit.description = SERVICE_NAME;
    unit.executable = executable;
    unit.busName = std::string(COM_CLASS_ComEventAdapter.busName);
    unit.stopTimeout = STOP_TIMEOUT;
    // The unit does not restart a program that ends with this exit status.
    unit.restartPreventExitStatus = EXIT_RUNS_IN_ANOTHER_SESSION;
    return unit;
}

int performRegistration(RegistrationRequest request, const std::filesystem::path& executable)
{
    try {
        switch (request) {
        case RegistrationRequest::RegServer:
            platform::dbus::writeServiceFile(serviceFile(executable, false));
            // Removing the unit undoes an earlier Service registration, so the bus starts the
            // program directly.
            platform::removeUserUnit(UNIT_NAME);
            break;
        case RegistrationRequest::UnregServer:
            platform::dbus::removeServiceFile(std::string(COM_CLASS_ComEventAdapter.busName));
            platform::removeUserUnit(UNIT_NAME);
            break;
        case RegistrationRequest::Service:
            // The unit is written before the service file that names it.
            platform::writeUserUnit(userUnit(executable));
            platform::dbus::writeServiceFile(serviceFile(executable, true));
            break;
        case RegistrationRequest::None:
            break;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "watchpost: %s\n", error.what());
        return 1;
    }
}

} // namespace watchpost_registration
