/*
 * Builds each window process's bus name from its connection's unique name, and closes all such
 * processes through the bus helper, returning its found, terminated and left counts.
 */
#include "zbcommon/LookglassWindows.h"

#include "platform/dbus/NameOwner.h"

std::string lookglassWindowName(const std::string& uniqueName)
{
    std::string element = "c";
    for (const char each : uniqueName) {
        if (each == ':')
            continue;
        // The leading "c" keeps the name element from starting with a digit, which bus names
        // forbid.
        element += each == '.' ? '_' : each;
    }
    return std::string(LOOKGLASS_WINDOW_NAME_PREFIX) + element;
}

LookglassWindowsClosed closeLookglassWindows(std::chrono::milliseconds limit)
{
    const platform::dbus::OwnersEnded ended = platform::dbus::endOwnersOf(
        std::string(LOOKGLASS_WINDOW_NAME_PREFIX), std::string(LOOKGLASS_WINDOW_PATH),
        std::string(LOOKGLASS_WINDOW_INTERFACE), std::string(LOOKGLASS_WINDOW_CLOSE_METHOD), limit);
    return {ended.found, ended.terminated, ended.left};
}
