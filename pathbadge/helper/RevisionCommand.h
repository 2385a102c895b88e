#pragma once

#include "platform/qt/DesktopOpener.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Views or restores one past revision of a tracked object through the core server, and tells
// the user when that fails. A viewed copy is opened with the desktop's opener ("xdg-open",
// started with an argument vector) once it cannot be run: its execute permissions are removed.
// When the opener cannot open it, the box says why in the main window's sentence.
class RevisionCommand {
public:
    RevisionCommand(const TrackedObjectRecord& object, int revision);

    void view();
    void restore();

    // Removes every execute permission of the regular file at `path`; true when none is left.
    // Anything that is not a regular file is left as it is.
    static bool makeNotExecutable(const std::filesystem::path& path);

private:
    static std::optional<platform::OpenerFailure> open(const std::filesystem::path& path);
    void showFailure() const;

    TrackedObjectRecord object_;
    int revision_;
};
