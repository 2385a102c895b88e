/*
 * Writes or removes the session bus service file for a server and turns any failure into an exit
 * status.
 */
#include "zbcommon/ServerRegistration.h"

#include "platform/dbus/ServiceFile.h"

#include <cstdio>
#include <exception>

int registerBusServer(RegistrationRequest request, const std::string& busName,
                      const std::filesystem::path& executable, const char* program)
{
    try {
        if (request == RegistrationRequest::RegServer) {
            platform::dbus::ServiceFileEntry entry;
            entry.busName = busName;
            entry.executable = executable;
            platform::dbus::writeServiceFile(entry);
        } else if (request == RegistrationRequest::UnregServer) {
            platform::dbus::removeServiceFile(busName);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
}
