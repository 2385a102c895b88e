/*
 * Each quit asks a server to end through its delegate, then polls the bus until the server's name
 * has no owner.
 */
#include "rigging/ServerQuit.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/NameOwner.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrayIconDelegate.h"
#include "zbcommon/WatchpostDelegate.h"

#include <string>
#include <string_view>
#include <thread>

namespace rigging {
namespace {

void waitUntilReleased(std::string_view busName, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool owned = true;
    // Polls every 20 ms and stops when the name is free, the ownership query fails or the limit
    // passes; a timeout is not reported, so the caller goes on either way.
    while (platform::dbus::isNameOwned(std::string(busName), owned) == platform::S_OK && owned
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

void quitCoreServer(std::chrono::milliseconds limit)
{
    SystemAdminDelegate().quitHubworks();
    waitUntilReleased(COM_CLASS_ComHubworks.busName, limit);
}

void quitWatchpost(std::chrono::milliseconds limit)
{
    WatchpostDelegate().quit();
    waitUntilReleased(COM_CLASS_ComEventAdapter.busName, limit);
}

void quitSignalbox(std::chrono::milliseconds limit)
{
    TrayIconDelegate().quit();
    waitUntilReleased(COM_CLASS_ComTray.busName, limit);
}

} // namespace rigging
