#pragma once

#include "BackgroundProgram.h"

#include <memory>
#include <optional>
#include <string>

namespace chxtest {

// A virtual X display (Xvfb) of a fixed size for tests where a real window system is the point.
// While the object lives, DISPLAY names it; create it before the QApplication.
class VirtualDisplay {
public:
    VirtualDisplay(int width = 1024, int height = 768);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }

private:
    std::unique_ptr<BackgroundProgram> server_;
    std::string name_;
    std::optional<std::string> savedDisplay_;
};

} // namespace chxtest
