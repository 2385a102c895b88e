// hubworks: the stand-in core server. Serves IComHubworks on the session bus under
// com.quarnel.Chronodex.Hubworks until it is told to quit, its bus goes away, or it gets
// SIGINT or SIGTERM.
// Usage: hubworks [-Embedding] [-configfile <zb.xml>] [-RegServer | -UnregServer | -Service]
// -RegServer writes the D-Bus service file (and removes the systemd user unit), -Service writes
// both, the service file naming the unit, and -UnregServer removes both.
#include "hubworks/BusWatchpost.h"
#include "hubworks/CoreServer.h"
#include "hubworks/HubworksBusObject.h"
#include "hubworks/RepeatedCheck.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/BusAddress.h"
#include "platform/dbus/ClassObject.h"
#include "platform/dbus/EventLoop.h"
#include "platform/dbus/SessionInstance.h"
#include "platform/base/UserUnitFile.h"
#include "platform/dbus/ServiceFile.h"
#include "zbcommon/ExitStatus.h"
#include "zbcommon/InstanceLockFiles.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemQuitMark.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <langinfo.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Registration { None, RegServer, UnregServer, Service };

struct Arguments {
    std::optional<std::string> configFile;
    Registration registration = Registration::None;
};

const char* const unitName = "chronodex-server.service";
constexpr std::chrono::seconds DATA_FOLDER_CHECK_INTERVAL{5};

bool isSwitch(const char* argument, const char* name)
{
    return (argument[0] == '-' || argument[0] == '/') && strcasecmp(argument + 1, name) == 0;
}

Arguments parseArguments(int argc, char* argv[])
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (isSwitch(argv[i], "configfile") && i + 1 < argc)
            arguments.configFile = argv[++i];
        else if (isSwitch(argv[i], "RegServer"))
            arguments.registration = Registration::RegServer;
        else if (isSwitch(argv[i], "UnregServer"))
            arguments.registration = Registration::UnregServer;
        else if (isSwitch(argv[i], "Service"))
            arguments.registration = Registration::Service;
    }
    return arguments;
}

int registerServer(Registration registration)
{
    const std::string busName(COM_CLASS_ComHubworks.busName);
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    platform::dbus::ServiceFileEntry entry;
    entry.busName = busName;
    entry.executable = executable;
    switch (registration) {
    case Registration::RegServer:
        platform::dbus::writeServiceFile(entry);
        platform::removeUserUnit(unitName);
        break;
    case Registration::UnregServer:
        platform::dbus::removeServiceFile(busName);
        platform::removeUserUnit(unitName);
        break;
    case Registration::Service: {
        platform::UserUnit unit;
        unit.name = unitName;
        unit.description = "Chronodex Server";
        unit.executable = executable;
        unit.arguments = {"-Embedding"};
        unit.busName = busName;
        unit.restartPreventExitStatus = EXIT_RUNS_IN_ANOTHER_SESSION;
        platform::writeUserUnit(unit);
        entry.systemdService = unitName;
        platform::dbus::writeServiceFile(entry);
        break;
    }
    case Registration::None:
        break;
    }
    return 0;
}

// File names travel as UTF-8 (on the bus, in the repository, in the unit and service files),
// whatever locale the service was started with: without LANG a service runs in the C locale,
// whose ASCII would leave "café.txt" unrecordable.
void useUtf8Names()
{
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 && !std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::fprintf(stderr, "hubworks: no UTF-8 locale (C.UTF-8) is available; names beyond ASCII cannot be "
                             "recorded\n");
}

// A core server the bus starts for any caller (the file manager's question, a log-in) records
// from then on: Watchpost is started to watch the tracked folders, and every active job is
// brought up to date, so that changes made while nothing ran are recorded too. Called once the
// server owns its name, so that Watchpost's reports reach this process.
void startWatchingTrackedFolders(hubworks::CoreServer& server)
{
    const std::vector<TrackingJob> jobs = server.getAllTrackingJobs();
    if (std::none_of(jobs.begin(), jobs.end(), [](const TrackingJob& job) { return job.isActive(); }))
        return;
    const hubworks::ErrorResult started = server.startSystem();
    if (started.code != hubworks::ResultDone)
        Logger::getInstance()->infof(L"hubworks", L"The tracked folders are not watched yet: %s", started.message.c_str());
}

struct ServerLock {
    std::optional<platform::InstanceLockSet> lock;
    int exitCode = 0;
};

// The core server is the working copies' only writer: one process per data folder (the folder
// of the configuration, which two log-ins of one user share) takes this lock before it touches
// anything. A holder that is starting or ending in this session is awaited, one serving another
// session is left alone.
ServerLock takeServerLock(const std::filesystem::path& dataFolder)
{
    std::error_code ignored; // a folder that cannot be made is told when it cannot be written
    std::filesystem::create_directories(dataFolder, ignored);
    const std::vector<std::filesystem::path> lockFiles = serverLockFiles(dataFolder);
    platform::dbus::SessionInstance instance = platform::dbus::acquireSessionInstance(
        lockFiles, std::string(COM_CLASS_ComHubworks.busName), std::chrono::seconds(30));
    const std::string shown = lockFiles.front().string();
    std::string why;
    int exitCode = 0;
    switch (instance.outcome) {
    case platform::dbus::SessionInstance::Outcome::Acquired:
        return {std::move(instance.lock), 0};
    case platform::dbus::SessionInstance::Outcome::ServedInThisSession:
        why = "another core server already serves this session";
        break;
    case platform::dbus::SessionInstance::Outcome::RunsInAnotherSession:
        why = "Chronodex runs in another session of this user (" + shown + " is held); nothing is recorded here";
        exitCode = EXIT_RUNS_IN_ANOTHER_SESSION;
        break;
    case platform::dbus::SessionInstance::Outcome::StillHeld:
        Logger::getInstance()->errorf(L"hubworks",
                                      L"Another core server holds %s and neither serves nor ends; this one ends.",
                                      StringUtil::convertFromUTF8(shown).c_str());
        return {std::nullopt, 1};
    }
    // Said also where the log level leaves INFO lines out: the journal shows why nothing serves.
    std::printf("hubworks: %s; this core server ends\n", why.c_str());
    std::fflush(stdout);
    Logger::getInstance()->infof(L"hubworks", L"%s; this core server ends.", StringUtil::convertFromUTF8(why).c_str());
    return {std::nullopt, exitCode};
}

void printChange(long revision, const std::string& message, const std::string& path)
{
    std::printf("r%ld %s %s\n", revision, message.c_str(), path.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    useUtf8Names();
    const Arguments arguments = parseArguments(argc, argv);
    try {
        if (arguments.registration != Registration::None)
            return registerServer(arguments.registration);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hubworks: %s\n", error.what());
        return 1;
    }

    // Signals are taken by one thread of their own, so the workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR2); // ends the signal thread when the server ends otherwise
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Logger* logger = Logger::getInstance();
    logger->setLogFileName(L"CHX-Server.log");
    const std::wstring configFile =
        arguments.configFile ? StringUtil::convertFromUTF8(*arguments.configFile) : PathUtil::getConfigFilePath();
    try {
        auto connection = sdbus::createSessionBusConnection();
        const std::filesystem::path dataFolder =
            std::filesystem::path(StringUtil::convertToUTF8(configFile)).parent_path();
        ServerLock taken = takeServerLock(dataFolder);
        if (!taken.lock)
            return taken.exitCode;
        std::optional<platform::InstanceLockSet>& serverLock = taken.lock;
        // Whoever started this server may: a quit on purpose holds only until the next start.
        SystemQuitMark::clear(dataFolder);
        hubworks::BusWatchpost::Options watchpostOptions;
        watchpostOptions.watchpostLockFiles = watchpostLockFiles(dataFolder);
        hubworks::BusWatchpost watchpost(watchpostOptions);
        hubworks::CoreServer server(configFile, watchpost, printChange);
        server.checkDataFolder(dataFolder);
        // A folder made writable again (its mode, a remount) is told while the server runs.
        hubworks::RepeatedCheck dataFolderCheck(DATA_FOLDER_CHECK_INTERVAL,
                                                [&server, &dataFolder] { server.checkDataFolder(dataFolder); });
        hubworks::HubworksBusObject object(*connection, server, [&connection, &dataFolder] {
            SystemQuitMark::set(dataFolder, platform::dbus::sessionBusAddress());
            connection->leaveEventLoop();
        });
        platform::dbus::ClassObject classObject(
            *connection, std::string(COM_CLASS_ComHubworks.busName),
            {CLSID_ComHubworks, IID_IComHubworks, std::string(COM_CLASS_ComHubworks.objectPath)},
            platform::dbus::ClassUse::MultipleUse);
        startWatchingTrackedFolders(server);
        server.removeLeftStagingFolders();
        std::atomic<bool> stopSignalled = false;
        std::thread signalWaiter([&signals, &connection, &stopSignalled] {
            int received = 0;
            sigwait(&signals, &received);
            if (received != SIGUSR2) {
                stopSignalled = true;
                connection->leaveEventLoop();
            }
        });
        std::printf("hubworks: serving %s with the configuration %s\n", std::string(COM_CLASS_ComHubworks.busName).c_str(),
                    StringUtil::convertToUTF8(configFile).c_str());
        std::fflush(stdout);
        if (!platform::dbus::serveUntilDisconnected(*connection))
            logger->infof(L"hubworks", L"%s", L"The session's bus has ended; the server ends.");
        // A new session's server waits for the rest of this one's recording.
        platform::dbus::markEnding(*serverLock);
        // While the name is still ours: once it is gone, a quit of the system goes on to quit
        // Watchpost, which an ending server must not start again.
        watchpost.stopFollowing();
        // A stop by signal has a time-out (systemd's stop, a shutdown): only the recording in
        // progress ends; what waits is recorded by the next start's catch-up.
        if (stopSignalled) {
            if (const std::size_t left = server.leaveEventsToNextStart(); left > 0)
                logger->infof(L"hubworks", L"%d reported changes are left to the next start's catch-up",
                              static_cast<int>(left));
        }
        server.waitForEvents();
        server.removeViewCopies();
        pthread_kill(signalWaiter.native_handle(), SIGUSR2);
        signalWaiter.join();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hubworks: %s\n", error.what());
        logger->errorf(L"hubworks", L"%S", error.what());
        return 1;
    }
    return 0;
}
