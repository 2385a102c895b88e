#include "watchpost/CoreServerEventSink.h"
#include "watchpost/FSEventWatcher.h"
#include "watchpost/FSEventWatcherFactory.h"
#include "watchpost/GenericChunkDispatcher.h"

namespace {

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
