#pragma once

#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/TrackingJob.h"

#include <string>

namespace pathbadge {

// The command codes of the context menu's items.
enum MenuCommandCode : int {
    COMMAND_HISTORY = 103,
    COMMAND_FIRST_REVISION = 104,
    COMMAND_LAST_REVISION = 108,
    COMMAND_START_TRACKING = 109,
    COMMAND_PAUSE = 112,
    COMMAND_RESUME = 113,
    COMMAND_TAG = 114,
    COMMAND_INCLUDE = 115,
    COMMAND_EXCLUDE = 116,
};

// A chosen command with everything it acts on, as the menu that offered it knew it.
struct MenuCommand {
    int code = 0;
    // The first selected item.
    std::wstring path;
    // The job whose folder the item is (pause and resume).
    TrackingJob job;
    // The item's tracked object and the revision to view or restore (revision items).
    TrackedObjectRecord object;
    int revision = 0;
    // The user's own checkout the item lies in, which is left out: history and tag say so.
    std::wstring leftOutCheckout;
};

// Carries out chosen commands away from the host's thread.
class MenuCommandRunner {
public:
    virtual ~MenuCommandRunner() = default;
    virtual void run(const MenuCommand& command) = 0;
};

} // namespace pathbadge
