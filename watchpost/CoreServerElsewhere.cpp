/*
 * Ends this Watchpost once the core server's lock files show the lock held for a bus other than
 * ownBusId. A watch on the files looks again on each change, and the constructor looks once
 * itself.
 */
#include "watchpost/CoreServerElsewhere.h"

#include "platform/base/LockFileWatch.h"
#include "platform/dbus/SessionInstance.h"
#include "zbcommon/Logger.h"

CoreServerElsewhere::CoreServerElsewhere(std::vector<std::filesystem::path> serverLockFiles, std::string ownBusId,
                                         std::function<void()> end)
    : lockFiles_(std::move(serverLockFiles)), ownBusId_(std::move(ownBusId)), end_(std::move(end))
{
    watch_ = std::make_unique<platform::LockFileWatch>(lockFiles_, [this] { lookAgain(); });
    lookAgain();
}

CoreServerElsewhere::~CoreServerElsewhere()
{
    watch_.reset(); // no look runs after this
}

void CoreServerElsewhere::lookAgain()
{
    bool elsewhere = false;
    try {
        elsewhere = platform::dbus::heldForAnotherBus(lockFiles_, ownBusId_);
    } catch (const std::exception&) {
        return; // a file that cannot be read now names nobody; the next change is looked at again
    }
    // The exchange lets only the first look that finds the lock elsewhere call end_, even when the
    // watch thread and the constructor look at the same time.
    if (!elsewhere || ended_.exchange(true))
        return;
    Logger::getInstance()->infof(L"CoreServerElsewhere", L"%s",
                                 L"The core server runs in another session of this user now; this Watchpost ends so "
                                 L"that session watches the tracked folders.");
    end_();
}
