// Stopping the system's programs and removing its services. Each stop waits until the program
// has left the bus, so that the next action does not reach a program on its way out, whose name
// the bus would then start a new one for.
#include "rigging/ActionFrame.h"
#include "rigging/RemovalActions.h"
#include "rigging/ServerQuit.h"
#include "rigging/ServiceUnits.h"

#include "platform/base/SystemError.h"
#include "platform/base/UserUnitFile.h"
#include "platform/dbus/UserServiceManager.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/WatchpostDelegate.h"

#include <functional>

namespace rigging {
namespace {

constexpr const wchar_t* STOP_SERVICES_SOURCE = L"StopServices";

std::wstring wide(const std::string& text)
{
    return StringUtil::convertFromUTF8(text);
}

// One step of the services' removal; a failure is logged and the removal goes on.
void tryStep(const std::wstring& what, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        logError(STOP_SERVICES_SOURCE, L"Could not " + what + L": " + wide(failure.what()));
    }
}

// Stops the unit and waits for its stop job, disables it and removes its unit file. Each
// step is tried even when the one before failed: a unit that is not loaded has nothing to stop
// but may still have a file.
void removeService(platform::dbus::UserServiceManager* manager, const std::string& unit)
{
    const std::wstring name = wide(unit);
    if (manager) {
        tryStep(L"stop " + name, [&] {
            const std::string result = manager->stopUnit(unit);
            if (result != "done")
                logError(STOP_SERVICES_SOURCE, L"The stop of " + name + L" ended with \"" + wide(result) + L"\".");
        });
        tryStep(L"disable " + name, [&] { manager->disableUnitFiles({unit}); });
    }
    tryStep(L"remove the unit file of " + name, [&] { platform::removeUserUnit(unit); });
}

// A program told to quit; one that cannot be reached has nothing to stop, which is no failure.
std::uint32_t runQuitAction(const wchar_t* source, const wchar_t* receiver, const std::function<void()>& quit)
{
    return runAction(source, [&] {
        callProgram(source, receiver, quit);
        return ACTION_SUCCEEDED;
    });
}

} // namespace
} // namespace rigging

std::uint32_t StopHubworks(rigging::InstallSession*)
{
    return rigging::runQuitAction(L"StopHubworks", L"SystemAdmin", [] { rigging::quitCoreServer(); });
}

std::uint32_t StopEventAdapter(rigging::InstallSession*)
{
    return rigging::runQuitAction(L"StopEventAdapter", L"EventAdapter", [] { rigging::quitWatchpost(); });
}

std::uint32_t StopSignalbox(rigging::InstallSession*)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"StopSignalbox";
    return runAction(SOURCE, [&] {
        quitSignalbox();
        return ACTION_SUCCEEDED;
    });
}

// The event adapter first, then the core server, as the services were made. A failure of one
// step never skips the others: whatever can be removed is removed.
std::uint32_t StopDeleteServices(rigging::InstallSession*)
{
    using namespace rigging;
    return runAction(STOP_SERVICES_SOURCE, [&] {
        callProgram(STOP_SERVICES_SOURCE, L"EventAdapter", [] { WatchpostDelegate().stopAdapter(); });
        std::unique_ptr<platform::dbus::UserServiceManager> manager;
        tryStep(L"reach the systemd user manager", [&] { manager = platform::dbus::connectUserServiceManager(); });
        removeService(manager.get(), EVENT_ADAPTER_UNIT);
        removeService(manager.get(), SERVER_UNIT);
        if (!manager)
            return ACTION_FAILED;
        tryStep(L"reload the systemd user manager", [&] { manager->reload(); });
        return ACTION_SUCCEEDED;
    });
}
