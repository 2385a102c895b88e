// watchpost: the event adapter service. Reads the configuration, watches every configured job
// and reports the changes to the core server, and serves IComEventAdapter on the session bus
// under com.quarnel.Chronodex.Watchpost until it is told to quit, gets SIGTERM or SIGINT, or
// loses its bus.
// Usage: watchpost [-Embedding | -configfile <zb.xml>] [-RegServer | -UnregServer | -Service]
#include "platform/base/ServiceLog.h"
#include "platform/base/StopSignals.h"
#include "platform/dbus/SessionInstance.h"
#include "interfaces/ComIdentifiers.h"
#include "watchpost/CoreServerElsewhere.h"
#include "watchpost/EventAdapterManager.h"
#include "zbcommon/ProgramCommandLine.h"
#include "watchpost/WatchpostRegistration.h"
#include "watchpost/WatchpostServer.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/ExitStatus.h"
#include "zbcommon/InstanceLockFiles.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const wchar_t* const SOURCE = L"WatchpostMain::main";

// Reads the configuration and watches its jobs, before the server can be reached.
void startWatching(EventAdapterManager& manager, Logger& logger)
{
    logger.infof(SOURCE, L"Event Adapter started ----------------------------------------------------------");
    logger.infof(SOURCE, L"Using config file '%s'", PathUtil::getConfigFilePath().c_str());
    ZBConfiguration configuration;
    if (!configuration.load())
        logger.errorf(SOURCE, L"Could not load config file '%s'. No folder is watched.",
                      configuration.getConfigFile().c_str());
    std::vector<TrackingJob> jobs;
    configuration.getTrackingJobs(jobs);
    for (const auto& job : jobs)
        logger.infof(SOURCE, L"Tracking file/dir '%s'", job.getPath().toString().c_str());
    manager.setJobsAndStart(jobs);
    manager.startAdapter();
}

struct WatchpostLock {
    std::optional<platform::InstanceLockSet> lock;
    int exitCode = 0;
};

// One Watchpost reports the user's tracked folders, whatever number of sessions the user has:
// the lock of the data folder is taken before anything is watched. A Watchpost of this session
// that is starting or ending is awaited, one serving another session is left alone.
WatchpostLock takeWatchpostLock(Logger& logger)
{
    const std::wstring dataFolder = PathUtil::getDataDirectory();
    if (dataFolder == L"/") {
        logger.errorf(SOURCE, L"No data folder is known (HOME is not set); nothing is watched.");
        return {std::nullopt, 1};
    }
    const std::vector<std::filesystem::path> lockFiles =
        watchpostLockFiles(std::filesystem::path(StringUtil::convertToUTF8(dataFolder)));
    const std::wstring shownLockFile = StringUtil::convertFromUTF8(lockFiles.front().string());
    platform::dbus::SessionInstance instance = platform::dbus::acquireSessionInstance(
        lockFiles, std::string(COM_CLASS_ComEventAdapter.busName), std::chrono::seconds(30));
    std::wstring why;
    int exitCode = 0;
    switch (instance.outcome) {
    case platform::dbus::SessionInstance::Outcome::Acquired:
        return {std::move(instance.lock), 0};
    case platform::dbus::SessionInstance::Outcome::ServedInThisSession:
        why = L"another Watchpost already serves this session";
        break;
    case platform::dbus::SessionInstance::Outcome::RunsInAnotherSession:
        why = L"Chronodex runs in another session of this user (" + shownLockFile + L" is held)";
        exitCode = EXIT_RUNS_IN_ANOTHER_SESSION;
        break;
    case platform::dbus::SessionInstance::Outcome::StillHeld:
        logger.errorf(SOURCE, L"Another Watchpost holds %s and neither serves nor ends; this one ends.",
                      shownLockFile.c_str());
        return {std::nullopt, 1};
    }
    // Said also where the log level leaves INFO lines out: the journal shows why nothing watches.
    std::printf("watchpost: %s; this Watchpost ends\n", StringUtil::convertToUTF8(why).c_str());
    std::fflush(stdout);
    logger.infof(SOURCE, L"%s; this Watchpost ends.", why.c_str());
    return {std::nullopt, exitCode};
}

// Ends this Watchpost as a stop signal does once another session's core server holds its lock.
// Without it this Watchpost goes on as before: its reports then start its own session's server.
std::unique_ptr<CoreServerElsewhere> endWhenTheCoreServerRunsElsewhere(Logger& logger)
{
    const std::filesystem::path dataFolder(StringUtil::convertToUTF8(PathUtil::getDataDirectory()));
    try {
        return std::make_unique<CoreServerElsewhere>(serverLockFiles(dataFolder), platform::dbus::sessionBusId(),
                                                     [] { ::kill(::getpid(), SIGTERM); });
    } catch (const std::exception& error) {
        logger.errorf(SOURCE, L"Cannot follow the core server's lock (%S); this Watchpost does not learn when another "
                              L"session takes Chronodex over.",
                      error.what());
        return nullptr;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    try {
        // Before any thread starts, so that only the server loop sees the stop signals.
        platform::StopSignals stopSignals;

        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const auto commandLine = ProgramCommandLine::parse(commandLineText(arguments));
        if (commandLine.configFile)
            PathUtil::setConfigFilePath(*commandLine.configFile);
        Logger* logger = Logger::getInstance();
        logger->setLogFileName(L"CHX-EventAdapter.log");

        if (const auto request = findRegistrationRequest(arguments); request != RegistrationRequest::None)
            return watchpost_registration::performRegistration(request, std::filesystem::read_symlink("/proc/self/exe"));

        std::optional<platform::InstanceLockSet> lock;
        if (commandLine.startedForWork) {
            WatchpostLock taken = takeWatchpostLock(*logger);
            if (!taken.lock)
                return taken.exitCode;
            lock = std::move(taken.lock);
        }
        EventAdapterManager* manager = EventAdapterManager::getInstance();
        if (commandLine.startedForWork)
            startWatching(*manager, *logger);
        std::unique_ptr<CoreServerElsewhere> coreServerElsewhere;
        if (lock)
            coreServerElsewhere = endWhenTheCoreServerRunsElsewhere(*logger);

        const bool asService = platform::startedByServiceManager();
        if (asService)
            platform::reportServiceEvent(watchpost_registration::SERVICE_NAME, "The service was started.");
        WatchpostServer::Options options;
        options.startedForWatching = commandLine.startedForWork;
        const int result = WatchpostServer(*manager, logger, stopSignals, options).run();
        // A new session's Watchpost waits until this one has stopped watching.
        if (lock)
            platform::dbus::markEnding(*lock);
        if (commandLine.startedForWork)
            manager->stopAdapter();
        if (asService)
            platform::reportServiceEvent(watchpost_registration::SERVICE_NAME, "The service was stopped.");
        if (coreServerElsewhere && coreServerElsewhere->ended())
            return EXIT_RUNS_IN_ANOTHER_SESSION;
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "watchpost: %s\n", error.what());
        return 1;
    }
}
