/*
 * Derives the install layout from where the running executable lies: its folder holds the
 * programs, and the folder above is the prefix that the data and extension folders are found
 * under.
 */
#include "rigging/setup/InstallLayout.h"

#include <cstdlib>

namespace rigging::setup {

InstallLayout InstallLayout::ofThisProgram()
{
    InstallLayout layout;
    layout.programFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path prefix = layout.programFolder.parent_path();
    layout.dataFolder = prefix / CHX_INSTALL_DATADIR;
    const char* staged = std::getenv("CHX_NAUTILUS_EXTENSION_DIR");
    // When set and non-empty, the variable names both extension folders; an empty value counts as
    // unset.
    if (staged != nullptr && *staged != '\0') {
        layout.extensionFolder = staged;
        layout.fileManagerExtensionFolder = staged;
        return layout;
    }
    layout.fileManagerExtensionFolder = CHX_FILE_MANAGER_EXTENSION_DIR;
    const std::filesystem::path configured = CHX_NAUTILUS_EXTENSION_DIR;
    std::error_code error;
    // A relative configured folder is taken under the running prefix, and an absolute one only
    // when this prefix is the configured one; a failed comparison counts as a different prefix.
    if (configured.is_relative())
        layout.extensionFolder = prefix / configured;
    else if (std::filesystem::equivalent(prefix, CHX_CONFIGURED_PREFIX, error))
        layout.extensionFolder = configured;
    else
        layout.extensionFolder = prefix / CHX_PREFIX_EXTENSION_DIR;
    return layout;
}

} // namespace rigging::setup
