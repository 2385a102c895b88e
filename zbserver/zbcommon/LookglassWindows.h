#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Every Lookglass process owns a name of its own on the session bus for as long as it runs (the
// single-use class name is given up as its client connects), so that a removal or the end of a
// run can find every window of the session and close it: a window left open would have the bus
// start the core server again on the user's next action.
inline constexpr std::string_view LOOKGLASS_WINDOW_NAME_PREFIX = "com.quarnel.Chronodex.LookglassWindow.";
inline constexpr std::string_view LOOKGLASS_WINDOW_PATH = "/com/quarnel/Chronodex/LookglassWindow";
inline constexpr std::string_view LOOKGLASS_WINDOW_INTERFACE = "com.quarnel.Chronodex.LookglassWindow";
// Closes the process's windows and ends it.
inline constexpr std::string_view LOOKGLASS_WINDOW_CLOSE_METHOD = "close";

// The process's own name, made from its connection's unique name (":1.42" gives "...c1_42"),
// which no other connection of the bus ever had.
std::string lookglassWindowName(const std::string& uniqueName);

struct LookglassWindowsClosed {
    std::size_t found = 0;
    std::size_t terminated = 0; // did not close when asked, and were ended
    std::size_t left = 0;       // still running at the end
};
// Asks every Lookglass process of the session to close, waits up to `limit` for each step, and
// ends those that stay. Starts nothing.
LookglassWindowsClosed closeLookglassWindows(std::chrono::milliseconds limit = std::chrono::seconds(10));
