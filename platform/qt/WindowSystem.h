#pragma once

namespace platform {

// Whether a Qt program can open its windows here: a display (X11 or Wayland) is named, or a
// Qt platform is chosen explicitly (offscreen in tests). A program the bus starts in a session
// without a desktop has none.
bool hasWindowSystem();

} // namespace platform
