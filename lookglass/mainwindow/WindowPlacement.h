#pragma once

#include <QRect>

#include <optional>

#include <filesystem>

// Where the main window stood when the user last closed it: its position (of the frame) and size,
// and whether it was maximised, kept as the value "windowgeometry" ("x,y,width,height" with
// ",maximized" behind) in a file of Lookglass's own beside the settings file
// (~/.config/Quarnel/Lookglass.conf). Never in the settings file itself: whether that file exists
// decides what every program logs.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
};

std::filesystem::path windowPlacementFilePath();

// The kept placement, or nothing when none was kept or it cannot be read. A placement an earlier
// version kept in the settings file is used while Lookglass's own file holds none.
std::optional<WindowPlacement> readWindowPlacement();
// Keeps the placement in Lookglass's own file; a file that cannot be written gets an ERROR line
// and changes nothing else.
void writeWindowPlacement(const WindowPlacement& placement);
