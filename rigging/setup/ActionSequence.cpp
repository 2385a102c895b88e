#include "rigging/setup/ActionSequence.h"

#include "rigging/ActionFrame.h"

namespace rigging::setup {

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
        report.failed(scheduled.name, "the action failed (its ERROR lines are in CHX.log in the data folder)");
        allSucceeded = false;
        if (onFailure == OnFailure::Stop)
            break;
    }
    return allSucceeded;
}

} // namespace rigging::setup
