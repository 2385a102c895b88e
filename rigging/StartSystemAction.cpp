// StartSystem: the tray program starts the system (the core server and the watching).
#include "rigging/ActionFrame.h"
#include "rigging/SetupActions.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/TrayIconDelegate.h"

std::uint32_t StartSystem(rigging::InstallSession*)
{
    using namespace rigging;
    constexpr const wchar_t* source = L"StartSystem";
    return runAction(source, [&] {
        try {
            TrayIconDelegate().delegateStartSystem();
        } catch (const CommunicationException&) {
            logError(source, L"CommunicationException calling TrayIcon.");
            return ACTION_FAILED;
        }
        return ACTION_SUCCEEDED;
    });
}
