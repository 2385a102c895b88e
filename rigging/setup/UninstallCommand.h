#pragma once

#include "rigging/UserInterface.h"
#include "rigging/setup/SetupReport.h"

#include <filesystem>
#include <optional>

namespace rigging::setup {

// What to do with the history and the application data; unset asks the user.
enum class DataChoice { Keep, Delete };

struct UninstallPlan {
    std::optional<DataChoice> data;
    // The folder that holds the installed programs ("lookglass", the setup command).
    std::filesystem::path programFolder;
};

// `chronodex-setup uninstall`: runs the removal actions in the order a removal does (stop the
// programs, remove the services, the shortcuts and the file-manager extension, then the data the
// user chose to delete), going on after a failed one. Answers whether all succeeded.
bool uninstallChronodex(const UninstallPlan& plan, UserInterface& userInterface, SetupReport& report);

} // namespace rigging::setup
