/*
 * Writes or removes the session bus service file that points the tray's bus name at this
 * executable, and turns a failure into exit code 1.
 */
#include "signalbox/SignalboxRegistration.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ServiceFile.h"

#include <cstdio>
#include <exception>

namespace signalbox_registration {

int performRegistration(RegistrationRequest request, const std::filesystem::path& executable)
{
    const std::string busName(COM_CLASS_ComTray.busName);
    try {
        // Any other request changes nothing and still answers 0.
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
        std::fprintf(stderr, "signalbox: %s\n", error.what());
        return 1;
    }
}

} // namespace signalbox_registration
