// SetNormalLogLevel: the log level the programs keep after the installation.
#include "rigging/ActionFrame.h"
#include "rigging/SetupActions.h"

#include "platform/base/SettingsFile.h"
#include "zbcommon/Logger.h"

#include <algorithm>

namespace rigging {
namespace {

// The level an installation asks for writes no line at all, not even an error; the normal level
// is the lowest one that still writes ERROR lines.
constexpr std::int32_t REQUESTED_LOG_LEVEL = 0;
constexpr std::int32_t NORMAL_LOG_LEVEL = std::max(REQUESTED_LOG_LEVEL, std::int32_t(Logger::LEVEL_ERROR));

} // namespace
} // namespace rigging

std::uint32_t SetNormalLogLevel(rigging::InstallSession*)
{
    using namespace rigging;
    return runGuarded(L"SetNormalLogLevel", [] {
        // The settings are changed only where they exist; the action does not create them.
        if (platform::SettingsKey::open())
            platform::writeSettingNumber("loglevel", NORMAL_LOG_LEVEL);
        return ACTION_SUCCEEDED;
    });
}
