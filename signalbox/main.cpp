// signalbox: the tray program. Shows the icon in the notification area (when the configuration
// enables it) and serves IComTray on the session bus under com.quarnel.Chronodex.Signalbox until
// it is told to quit or loses its bus. With the icon switched off it serves without widgets and
// ends when idle. One instance with the icon per user.
// Usage: signalbox [-Embedding | -configfile <zb.xml>] [-RegServer | -UnregServer]
#include "interfaces/ComIdentifiers.h"
#include "platform/base/UserInstanceLock.h"
#include "platform/dbus/NameOwner.h"
#include "platform/dbus/SessionInstance.h"
#include "platform/qt/WindowSystem.h"
#include "signalbox/RecordingNoticeDisplay.h"
#include "signalbox/SignalboxServer.h"
#include "signalbox/TrayIconManager.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/ProgramCommandLine.h"
#include "zbcommon/ServerRegistration.h"
#include "zbcommon/ZBConfiguration.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const LOCK_PREFIX = "CHX-Tray-";

// The lock of the user's Signalbox in this session, or nothing when another Signalbox with the
// icon runs in it. Each session of the user (each session bus) has its own icon, as each desktop
// session had its own named mutex. A holder that is still starting or already ending may not
// serve the name yet (or any more): the lock is awaited until it is free or its holder serves,
// so that a start by the bus always ends with a server.
std::optional<platform::UserInstanceLock> acquireInstanceLock()
{
    const std::filesystem::path lockFile =
        platform::UserInstanceLock::lockFileOf(LOCK_PREFIX, platform::dbus::sessionBusId());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (auto lock = platform::UserInstanceLock::tryAcquireAt(lockFile))
            return lock;
        bool served = false;
        if (platform::dbus::isNameOwned(std::string(COM_CLASS_ComTray.busName), served) == platform::S_OK && served)
            return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int runWithIcon(int argc, char* argv[])
{
    const auto lock = acquireInstanceLock();
    if (!lock)
        return 0;
    Logger::getInstance()->infof(L"Signalbox::main", L"Using config file '%s'",
                                 PathUtil::getConfigFilePath().c_str());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TrayIconManager::instance().showIcon();
    const auto outcome = SignalboxServer(&TrayIconManager::instance(), {}).run();
    // Quit on purpose: nobody follows the stops shown any more. A lost bus took the
    // notification service along.
    if (outcome == SignalboxServer::Ended)
        TrayIconManager::instance().recordingNotices().withdrawAll(std::chrono::seconds(3));
    TrayIconManager::destroyInstance();
    if (outcome == SignalboxServer::NameTaken) {
        std::fputs("signalbox: another process serves com.quarnel.Chronodex.Signalbox\n", stderr);
        return 1;
    }
    return 0;
}

int runWithoutIcon(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Another Signalbox that already serves the name answers the callers instead.
    SignalboxServer(nullptr, {}).run();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const auto commandLine = ProgramCommandLine::parse(commandLineText(arguments));
        if (commandLine.configFile)
            PathUtil::setConfigFilePath(*commandLine.configFile);
        Logger::getInstance()->setLogFileName(L"CHX-TrayIcon.log");

        const auto request = findRegistrationRequest(arguments);
        if (request == RegistrationRequest::RegServer || request == RegistrationRequest::UnregServer)
            return registerBusServer(request, std::string(COM_CLASS_ComTray.busName),
                                     std::filesystem::read_symlink("/proc/self/exe"), "signalbox");

        ZBConfiguration configuration;
        configuration.load(); // a missing file leaves the defaults: the icon is on
        // Qt takes the arguments it knows; the program's own are read above.
        int qtArgc = 1;
        // Started by the bus in a session without a window system, Signalbox still serves,
        // without its icon.
        if (commandLine.startedForWork && configuration.isTrayIconEnabled() && platform::hasWindowSystem())
            return runWithIcon(qtArgc, argv);
        return runWithoutIcon(qtArgc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "signalbox: %s\n", error.what());
        return 1;
    }
}
