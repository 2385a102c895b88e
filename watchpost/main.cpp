// watchpost: the event adapter service. Reads the configuration, watches every configured job
// and reports the changes to the core server, and serves IComEventAdapter on the session bus
// under com.quarnel.Chronodex.Watchpost until it is told to quit, gets SIGTERM or SIGINT, or
// loses its bus.
// Usage: watchpost [-Embedding | -configfile <zb.xml>] [-RegServer | -UnregServer | -Service]
#include "platform/base/ServiceLog.h"
#include "platform/base/StopSignals.h"
#include "watchpost/EventAdapterManager.h"
#include "zbcommon/ProgramCommandLine.h"
#include "watchpost/WatchpostRegistration.h"
#include "watchpost/WatchpostServer.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

        EventAdapterManager* manager = EventAdapterManager::getInstance();
        if (commandLine.startedForWork)
            startWatching(*manager, *logger);

        const bool asService = platform::startedByServiceManager();
        if (asService)
            platform::reportServiceEvent(watchpost_registration::SERVICE_NAME, "The service was started.");
        WatchpostServer::Options options;
        options.startedForWatching = commandLine.startedForWork;
        const int result = WatchpostServer(*manager, logger, stopSignals, options).run();
        if (commandLine.startedForWork)
            manager->stopAdapter();
        if (asService)
            platform::reportServiceEvent(watchpost_registration::SERVICE_NAME, "The service was stopped.");
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "watchpost: %s\n", error.what());
        return 1;
    }
}
