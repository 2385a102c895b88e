#pragma once

#include "TestEnvironment.h"
#include "VirtualDisplay.h"

namespace chxtest {

// A test process's desktop where a real window system is the point: a home of its own (with
// the cache and state folders the window system's clients write to) and a virtual X display
// that Qt draws on. Create it before the QApplication.
class VirtualDesktop {
public:
    VirtualDesktop();

    TestEnvironment& environment() { return environment_; }

private:
    TestEnvironment environment_;
    VirtualDisplay display_;
};

} // namespace chxtest
