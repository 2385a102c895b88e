#include "rigging/setup/InstallLayout.h"

#include <cstdlib>

namespace rigging::setup {

InstallLayout InstallLayout::ofThisProgram()
{
    InstallLayout layout;
    layout.programFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    layout.dataFolder = layout.programFolder.parent_path() / CHX_INSTALL_DATADIR;
    const char* extensionFolder = std::getenv("CHX_NAUTILUS_EXTENSION_DIR");
    layout.extensionFolder = extensionFolder != nullptr && *extensionFolder != '\0' ? extensionFolder
                                                                                    : CHX_NAUTILUS_EXTENSION_DIR;
    return layout;
}

} // namespace rigging::setup
