// SetServiceConfig: the two services start with the user's session from now on, and now.
#include "rigging/ActionFrame.h"
#include "rigging/ServiceUnits.h"
#include "rigging/SetupActions.h"

#include "platform/dbus/UserServiceManager.h"
#include "zbcommon/StringUtil.h"

namespace rigging {
namespace {

constexpr const wchar_t* SERVICE_CONFIG_SOURCE = L"SetServiceConfig";

struct Service {
    const char* unit;
    const wchar_t* failureText;
};

constexpr Service SERVICES[] = {
    {SERVER_UNIT, L"Could not change server Service."},
    {EVENT_ADAPTER_UNIT, L"Could not change event adapter Service."},
};

std::wstring wideConfigText(const std::string& text)
{
    return StringUtil::convertFromUTF8(text);
}

// Enabled as `systemctl --user enable --now` does it: the unit file, the manager reloaded, the
// unit started. A failed start does not fail the action.
bool enableAndStart(platform::dbus::UserServiceManager& manager, const Service& service)
{
    try {
        manager.enableUnitFiles({service.unit});
        manager.reload();
    } catch (const platform::dbus::ServiceManagerError& error) {
        logError(SERVICE_CONFIG_SOURCE, wideConfigText(error.what()));
        return false;
    }
    try {
        manager.startUnit(service.unit);
    } catch (const platform::dbus::ServiceManagerError& error) {
        logError(SERVICE_CONFIG_SOURCE, wideConfigText(error.what()));
    }
    return true;
}

} // namespace
} // namespace rigging

std::uint32_t SetServiceConfig(rigging::InstallSession* session)
{
    using namespace rigging;
    return runAction(SERVICE_CONFIG_SOURCE, [&] {
        std::unique_ptr<platform::dbus::UserServiceManager> manager;
        try {
            manager = platform::dbus::connectUserServiceManager();
        } catch (const platform::dbus::ServiceManagerError& error) {
            logError(SERVICE_CONFIG_SOURCE, wideConfigText(error.what()));
            return failWithBox(*session, L"Could not open SCM");
        }
        for (const Service& service : SERVICES) {
            if (!enableAndStart(*manager, service))
                return failWithBox(*session, service.failureText, BoxIcon::None);
        }
        return ACTION_SUCCEEDED;
    });
}
