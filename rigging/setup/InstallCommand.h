#pragma once

#include "rigging/setup/InstallLayout.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace rigging {
class UserInterface;
}

namespace rigging::setup {

struct InstallOptions {
    // Where a new repository goes; the one the configuration names is kept when there is one.
    std::optional<std::filesystem::path> repository;
};

// `chronodex-setup install`: makes what `cmake --install` placed the user's own, then runs the
// setup actions in the order and with the action data an installation gives them, reporting
// each step. Running it again repairs what is missing and changes nothing else. Answers the
// command's exit status.
int runInstall(const InstallLayout& layout, const InstallOptions& options, UserInterface& userInterface);

// `chronodex-setup configure`: only the configuration file, made (or upgraded) as the installation
// makes it, for a system that runs from the build tree (scripts/run). Answers the exit status.
int runConfigure(const InstallOptions& options, UserInterface& userInterface);

} // namespace rigging::setup
