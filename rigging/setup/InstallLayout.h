#pragma once

#include <filesystem>

namespace rigging::setup {

// Where `cmake --install` put Chronodex: the programs beside this command, the shared data
// beside them, and the file manager's extension folder.
struct InstallLayout {
    std::filesystem::path programFolder;   // <prefix>/bin
    std::filesystem::path dataFolder;      // <prefix>/share
    std::filesystem::path extensionFolder; // the folder the file manager loads extensions from

    // The layout around the running command. The extension folder is the one the build was
    // configured with, unless CHX_NAUTILUS_EXTENSION_DIR names another (a staged installation).
    static InstallLayout ofThisProgram();
};

} // namespace rigging::setup
