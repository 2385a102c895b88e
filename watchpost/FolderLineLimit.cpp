/*
 * Counts lines per folder in windows that restart once they have lasted `window`; refused lines
 * pile up in the window's leftOut and are handed back with the next allowed line.
 */
#include "watchpost/FolderLineLimit.h"

bool FolderLineLimit::allow(const std::string& folder, Clock::time_point now, std::size_t& leftOut)
{
    leftOut = 0;
    auto found = windows_.find(folder);
    if (found == windows_.end()) {
        // Pruning runs only when a new folder arrives, and if no window has ended yet the map
        // still grows past foldersKept.
        if (windows_.size() >= options_.foldersKept)
            forgetEndedWindows(now);
        found = windows_.emplace(folder, Window{now, 0, 0}).first;
    }
    Window& window = found->second;
    if (now - window.start >= options_.window) {
        window.start = now;
        window.written = 0;
    }
    if (window.written >= options_.linesPerWindow) {
        ++window.leftOut;
        return false;
    }
    ++window.written;
    leftOut = window.leftOut;
    window.leftOut = 0;
    return true;
}

void FolderLineLimit::forgetEndedWindows(Clock::time_point now)
{
    std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= options_.window; });
}
