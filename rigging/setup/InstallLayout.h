#pragma once

#include <filesystem>

namespace rigging::setup {

// Where `cmake --install` put Chronodex: the programs beside this command, the shared data
// beside them, and the file manager's extension folder.
struct InstallLayout {
    std::filesystem::path programFolder;   // <prefix>/bin
    std::filesystem::path dataFolder;      // <prefix>/share
    std::filesystem::path extensionFolder; // where `cmake --install` put the file-manager extension
    std::filesystem::path fileManagerExtensionFolder; // the only folder the file manager loads them from

    // The layout around the running command. The extension folder is the one the build was
    // configured with for an install into the configured prefix, else the one under the prefix
    // (as `cmake --install` chooses it), unless CHX_NAUTILUS_EXTENSION_DIR names another (a staged
    // installation, which then stands in for the file manager's folder too).
    static InstallLayout ofThisProgram();
};

} // namespace rigging::setup
