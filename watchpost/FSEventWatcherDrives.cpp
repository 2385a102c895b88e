#include "watchpost/CoreServerEventSink.h"
#include "watchpost/FSEventWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "watchpost/GenericChunkDispatcher.h"

#include "platform/base/SettingsFile.h"

namespace {

// "networkrefresh" in the settings file: seconds between two catch-ups of a job on a network or
// FUSE file system; the default when missing or not a positive number.
std::chrono::milliseconds unseenChangesPeriodSetting(std::chrono::milliseconds fallback)
{
    const auto settings = platform::SettingsKey::open();
    const auto seconds = settings ? settings->readNumber("networkrefresh") : std::nullopt;
    return seconds && *seconds > 0 ? std::chrono::seconds(*seconds) : fallback;
}

// The program's drive watchers: each job's dispatcher reports to the core server.
class FSEventDriveWatcherFactory final : public FSEventWatcherFactory {
public:
    explicit FSEventDriveWatcherFactory(Logger* logger)
        : FSEventWatcherFactory(logger)
        , logger_(logger)
    {
    }

    std::unique_ptr<DriveWatcher> createWatcher(const std::wstring& root) override
    {
        FSEventWatcher::Options options;
        options.logger = logger_;
        options.unseenChangesPeriod = unseenChangesPeriodSetting(options.unseenChangesPeriod);
        options.makeDispatcher = [](const TrackingJob& job) -> std::unique_ptr<IEventDispatcher> {
            return std::make_unique<GenericChunkDispatcher>(job, std::make_unique<CoreServerEventSink>());
        };
        options.updateDispatcher = [](IEventDispatcher& dispatcher, const TrackingJob& job) {
            if (auto* jobDispatcher = dynamic_cast<GenericChunkDispatcher*>(&dispatcher))
                jobDispatcher->updateJob(job);
        };
        return std::make_unique<FSEventWatcher>(root, std::move(options));
    }

private:
    Logger* logger_;
};

} // namespace

std::unique_ptr<FSEventWatcherFactory> makeFSEventWatcherFactory(Logger* logger)
{
    return std::make_unique<FSEventDriveWatcherFactory>(logger);
}
