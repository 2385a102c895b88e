// The start of the system at log-in where no systemd user manager starts the units.
#include "rigging/ActionFrame.h"
#include "rigging/AutostartEntry.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"
#include "platform/desktop/DesktopEntry.h"
#include "zbcommon/StringUtil.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace rigging {
namespace {

// At log-in the bus starts Signalbox, which shows its icon where the configuration enables it and
// asks the core server to start the system, as the installation's last step does: the core
// server (started by the bus, or already running as a unit) then watches and records, and a
// stop is told through the tray. The bus starts each of them once per user; one that runs
// already is asked again, which changes nothing.
platform::DesktopEntry autostartEntry()
{
    platform::DesktopEntry entry;
    entry.name = "Chronodex";
    entry.comment = "Records the changes of the tracked folders";
    entry.command = {"dbus-send",
                     "--session",
                     "--print-reply",
                     "--reply-timeout=120000",
                     "--dest=" + std::string(COM_CLASS_ComTray.busName),
                     std::string(COM_CLASS_ComTray.objectPath),
                     std::string(COM_CLASS_ComTray.interfaceName) + ".delegateStartSystem"};
    return entry;
}

} // namespace

std::filesystem::path autostartEntryPath()
{
    return platform::configHome() / "autostart/chronodex.desktop";
}

} // namespace rigging

std::uint32_t CreateAutostartEntry(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"CreateAutostartEntry";
    return runAction(SOURCE, [&] {
        const std::filesystem::path entry = autostartEntryPath();
        try {
            platform::writeDesktopEntry(autostartEntry(), entry);
        } catch (const std::exception& failure) {
            logError(SOURCE, L"Could not write the autostart entry " + widePath(entry) + L": "
                                 + StringUtil::convertFromUTF8(failure.what()));
            return ACTION_FAILED;
        }
        showBox(*session, L"Chronodex will start at log-in: " + widePath(entry), BoxIcon::Information);
        return ACTION_SUCCEEDED;
    });
}

std::uint32_t RemoveAutostartEntry(rigging::InstallSession* session)
{
    using namespace rigging;
    constexpr const wchar_t* SOURCE = L"RemoveAutostartEntry";
    return runAction(SOURCE, [&] {
        const std::filesystem::path entry = autostartEntryPath();
        if (::unlink(entry.c_str()) == 0) {
            showBox(*session, L"Chronodex no longer starts at log-in: " + widePath(entry) + L" is removed",
                    BoxIcon::Information);
            return ACTION_SUCCEEDED;
        }
        if (errno == ENOENT)
            return ACTION_SUCCEEDED;
        logError(SOURCE, L"Could not remove the autostart entry " + widePath(entry) + L": "
                             + StringUtil::convertFromUTF8(platform::errnoText(errno)));
        return ACTION_FAILED;
    });
}
