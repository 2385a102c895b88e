#pragma once

#include "rigging/setup/InstallLayout.h"

#include <optional>

namespace rigging {
class UserInterface;
}

namespace rigging::setup {

// What to do with the history and the application data; unset asks the user.
enum class DataChoice { Keep, Delete };

struct UninstallOptions {
    std::optional<DataChoice> data;
};

// `chronodex-setup uninstall`: runs the removal actions in the order a removal does (stop the
// programs, remove the services, the shortcuts and the file-manager extension, then the data the
// user chose to delete), going on after a failed one, then removes the programs' registrations
// and the user's copies of the desktop files. Answers the command's exit status.
int runUninstall(const InstallLayout& layout, const UninstallOptions& options, UserInterface& userInterface);

} // namespace rigging::setup
