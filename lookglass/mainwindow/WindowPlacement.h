#pragma once

#include <QRect>

#include <optional>

// Where the main window stood when the user last closed it: its position (of the frame) and size,
// and whether it was maximised, kept as the value "windowgeometry" of the settings file
// (~/.config/Quarnel/Chronodex.conf) as "x,y,width,height" with ",maximized" behind.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
};

// The kept placement, or nothing when none was kept or it cannot be read.
std::optional<WindowPlacement> readWindowPlacement();
// Keeps the placement; a settings file that cannot be written gets an ERROR line and changes
// nothing else.
void writeWindowPlacement(const WindowPlacement& placement);
