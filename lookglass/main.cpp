// lookglass: the main window. Registers with the session bus ("-RegServer", "-UnregServer"),
// otherwise serves IComGUI under com.quarnel.Chronodex.Lookglass for one client until its
// window is closed.
// Usage: lookglass [-Embedding] [-RegServer | -UnregServer]
#include "interfaces/ComIdentifiers.h"
#include "platform/qt/WindowSystem.h"
#include "zbcommon/Logger.h"
#include "zbcommon/ProgramCommandLine.h"
#include "zbcommon/ServerRegistration.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    try {
        Logger::getInstance()->setLogFileName(L"CHX-GUI.log");
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const auto request = findRegistrationRequest(arguments);
        if (request == RegistrationRequest::RegServer || request == RegistrationRequest::UnregServer)
            return registerBusServer(request, std::string(COM_CLASS_ComGUI.busName),
                                     std::filesystem::read_symlink("/proc/self/exe"), "lookglass");
        if (!platform::hasWindowSystem()) {
            std::fputs("lookglass: there is no window system to show the window on (neither DISPLAY nor "
                       "WAYLAND_DISPLAY is set)\n",
                       stderr);
            return 1;
        }
        std::fputs("lookglass: the main window is not available in this build yet.\n", stderr);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lookglass: %s\n", error.what());
        return 1;
    }
}
