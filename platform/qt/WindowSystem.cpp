/*
 * Answers true for the first of the three variables that is set and not empty; an empty one counts
 * as unset.
 */
#include "platform/qt/WindowSystem.h"

#include <cstdlib>
#include <initializer_list>

namespace platform {

bool hasWindowSystem()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace platform
