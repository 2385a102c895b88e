/*
 * Polls on a timer whether another session still holds the server or a quit mark holds, and emits
 * released once neither does. Checks left empty get defaults that read the current data folder's
 * lock files and quit mark.
 */
#include "signalbox/OtherSessionWait.h"

#include "platform/dbus/SessionInstance.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/InstanceLockFiles.h"
#include "zbcommon/SystemQuitMark.h"

namespace {

OtherSessionWait::Options withDefaults(OtherSessionWait::Options options)
{
    // Only an empty check gets a default, so a caller may replace either one alone.
    if (!options.heldElsewhere) {
        options.heldElsewhere = [](const std::string& ownBusId) {
            return platform::dbus::heldForAnotherBus(serverLockFiles(currentDataFolder()), ownBusId);
        };
    }
    if (!options.quitHolds)
        options.quitHolds = [] { return SystemQuitMark::holdsWhileItsSessionLives(currentDataFolder()); };
    return options;
}

} // namespace

OtherSessionWait::OtherSessionWait()
    : OtherSessionWait(Options{})
{
}

OtherSessionWait::OtherSessionWait(Options options)
    : options_(withDefaults(std::move(options)))
{
    timer_.setInterval(options_.pollInterval);
    connect(&timer_, &QTimer::timeout, this, &OtherSessionWait::poll);
}

void OtherSessionWait::begin(const std::string& ownBusId)
{
    if (waiting())
        return;
    ownBusId_ = ownBusId;
    timer_.start();
}

void OtherSessionWait::poll()
{
    if (options_.heldElsewhere(ownBusId_) || options_.quitHolds())
        return;
    // The timer stops before the signal, so receivers of released already see waiting() as false.
    timer_.stop();
    emit released();
}
