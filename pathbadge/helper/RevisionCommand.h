#pragma once

#include "zbcommon/TrackedObjectRecord.h"

#include <filesystem>
#include <functional>
#include <string>

// Views or restores one past revision of a tracked object through the core server, and tells
// the user when that fails. A viewed copy is opened with the desktop's opener ("xdg-open",
// started with an argument vector) once it cannot be run: its execute permissions are removed.
class RevisionCommand {
public:
    RevisionCommand(const TrackedObjectRecord& object, int revision);

    void view();
    void restore();

    // Removes every execute permission of the regular file at `path`; true when none is left.
    // Anything that is not a regular file is left as it is.
    static bool makeNotExecutable(const std::filesystem::path& path);

private:
    static bool open(const std::filesystem::path& path);
    void showFailure() const;

    TrackedObjectRecord object_;
    int revision_;
};
