// lookglass: the main window. Registers with the session bus ("-RegServer", "-UnregServer"),
// otherwise shows its window (the tracked folders after a moment, or what a caller asks for)
// and serves IComGUI under com.quarnel.Chronodex.Lookglass for one client, until the window is
// closed or the bus goes away.
// Usage: lookglass [-Embedding] [-RegServer | -UnregServer]
#include "interfaces/ComIdentifiers.h"
#include "lookglass/mainwindow/ZBMainWindow.h"
#include "lookglass/server/AnotherSession.h"
#include "lookglass/server/LookglassServer.h"
#include "lookglass/server/ZBMainWindowTarget.h"
#include "platform/qt/WindowSystem.h"
#include "zbcommon/Logger.h"
#include "zbcommon/ProgramCommandLine.h"
#include "zbcommon/ServerRegistration.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int runMainWindow(char* argv[])
{
    // Qt takes the arguments it knows; the program's own are read before.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    if (toldChronodexRunsInAnotherSession())
        return 0;
    // Hidden until a page is shown: the one a caller asks for, or the tracked folders after the
    // window's own start delay.
    ZBMainWindow::instance();
    ZBMainWindowTarget mainWindow;
    const int result = LookglassServer::run(mainWindow);
    ZBMainWindow::destroyInstance();
    return result;
}

} // namespace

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
        return runMainWindow(argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lookglass: %s\n", error.what());
        return 1;
    }
}
