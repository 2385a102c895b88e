#pragma once

#include <string>

namespace platform {

// What opening an item for reading says about it.
enum class FileAccess {
    Readable,     // opened (or a folder)
    AccessDenied, // the item is there but may not be read
    FileNotFound, // the folder exists, the item does not
    PathNotFound, // a folder on the way is missing or not a folder
    OtherError,   // any other failure (a busy device, too many open files...)
};

// Opens `utf8Path` for reading without blocking (a FIFO does not wait for a writer) and closes
// it again at once.
FileAccess probeFileAccess(const std::string& utf8Path);

} // namespace platform
