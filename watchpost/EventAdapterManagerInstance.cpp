#include "watchpost/EventAdapterManager.h"

#include "zbcommon/Logger.h"

// Apart from the class, so that tests with fake drive watchers do not pull in the real ones.
EventAdapterManager* EventAdapterManager::getInstance()
{
    // Never destroyed: the drive watchers' threads run to the end of the process.
    static EventAdapterManager* const instance =
        std::make_unique<EventAdapterManager>(makeFSEventWatcherFactory(Logger::getInstance()), Logger::getInstance())
            .release();
    return instance;
}
