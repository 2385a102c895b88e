#include "rigging/setup/ActionSequence.h"

#include "rigging/ActionFrame.h"

#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <filesystem>

namespace rigging::setup {
namespace {

// Where the action's ERROR lines are: the log file when one was written, else only the lines
// echoed above.
std::string whereTheErrorsAre()
{
    const std::string log = StringUtil::convertToUTF8(Logger::getInstance()->getLogFilePath());
    std::error_code error;
    if (std::filesystem::is_regular_file(log, error))
        return "its ERROR lines are in " + log;
    return "its ERROR lines are above; no log file was written";
}

} // namespace

bool runActions(InstallSession& session, const std::vector<ScheduledAction>& actions, SetupReport& report,
                OnFailure onFailure)
{
    bool allSucceeded = true;
    for (const ScheduledAction& scheduled : actions) {
        session.setProperty(CUSTOM_ACTION_DATA, scheduled.customActionData);
        if (scheduled.action(&session) == ACTION_SUCCEEDED) {
            report.step(scheduled.name, "done");
            continue;
        }
        report.failed(scheduled.name, "the action failed (" + whereTheErrorsAre() + ")");
        allSucceeded = false;
        if (onFailure == OnFailure::Stop)
            break;
    }
    return allSucceeded;
}

} // namespace rigging::setup
