/*
 * Adds cache, state and Qt platform variables once the member environment and the Xvfb display
 * already exist.
 */
#include "VirtualDesktop.h"

namespace chxtest {

VirtualDesktop::VirtualDesktop()
{
    environment_.setVariable("XDG_CACHE_HOME", (environment_.home() / ".cache").string());
    environment_.setVariable("XDG_STATE_HOME", (environment_.home() / ".local/state").string());
    environment_.setVariable("QT_QPA_PLATFORM", "xcb");
}

} // namespace chxtest
