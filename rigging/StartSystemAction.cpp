// StartSystem: the tray program starts the system (the core server and the watching).
#include "rigging/ActionFrame.h"
#include "rigging/SetupActions.h"

#include "zbcommon/TrayIconDelegate.h"

std::uint32_t StartSystem(rigging::InstallSession*)
{
    using namespace rigging;
    constexpr const wchar_t* source = L"StartSystem";
    return runAction(source, [&] {
        const bool started = callProgram(source, L"TrayIcon", [] { TrayIconDelegate().delegateStartSystem(); });
        return started ? ACTION_SUCCEEDED : ACTION_FAILED;
    });
}
