#pragma once

#include "rigging/UserInterface.h"
#include "rigging/setup/SetupReport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rigging {
class InstallSession;
}

namespace rigging::setup {

using ActionFunction = std::uint32_t (*)(InstallSession*);

// One action of an installation or removal, with the "CustomActionData" the package gives it.
struct ScheduledAction {
    const char* step; // what the action does, in the user's words: the report's step name
    ActionFunction action;
    std::wstring customActionData;
};

enum class OnFailure { Stop, GoOn };

// Runs the actions in order, each with its own action data and `userInterface` for its boxes,
// reporting each. An installation stops at the first that fails, as the installer does. A
// failure names where its reason is: the ERROR lines it wrote (and the log that holds them) or
// its box. Answers whether all succeeded.
bool runActions(UserInterface& userInterface, const std::vector<ScheduledAction>& actions, SetupReport& report,
                OnFailure onFailure = OnFailure::Stop);

} // namespace rigging::setup
