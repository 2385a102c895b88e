#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace chxtest {

// A window another process shows on the X display, as a user sees it there.
struct TopLevelWindow {
    std::uint32_t id = 0;
    std::string title;
    pid_t pid = 0; // the process that says it owns the window, 0 when it does not say
};

// The X display as the tests look at it from outside the programs: which top-level windows are
// shown (mapped and viewable) and by whom, and the window manager's close request.
class TopLevelWindows {
public:
    TopLevelWindows(); // the display DISPLAY names; throws when it cannot be reached
    ~TopLevelWindows();
    TopLevelWindows(const TopLevelWindows&) = delete;
    TopLevelWindows& operator=(const TopLevelWindows&) = delete;

    std::vector<TopLevelWindow> shown() const;
    std::vector<TopLevelWindow> shownWithTitle(const std::string& title) const;

    // What the window manager sends when the user closes a window from its frame.
    void requestClose(std::uint32_t window) const;

private:
    std::uint32_t atom(const char* name) const;
    std::string textProperty(std::uint32_t window, std::uint32_t property, std::uint32_t type) const;
    pid_t pidOf(std::uint32_t window) const;

    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
    std::uint32_t root_ = 0;
};

} // namespace chxtest
