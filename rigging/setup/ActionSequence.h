#pragma once

#include "rigging/InstallSession.h"
#include "rigging/setup/SetupReport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rigging::setup {

using ActionFunction = std::uint32_t (*)(InstallSession*);

// One action of an installation or removal, with the "CustomActionData" the package gives it.
struct ScheduledAction {
    const char* name;
    ActionFunction action;
    std::wstring customActionData;
};

enum class OnFailure { Stop, GoOn };

// Runs the actions in order, each with its own action data, reporting each. An installation
// stops at the first that fails, as the installer does. Answers whether all succeeded.
bool runActions(InstallSession& session, const std::vector<ScheduledAction>& actions, SetupReport& report,
                OnFailure onFailure = OnFailure::Stop);

} // namespace rigging::setup
