#pragma once

#include <nautilus-extension.h>

#include <filesystem>
#include <vector>

namespace chxtest {

// Loads an extension module as the file manager does: a GTypeModule of its own opens the
// library and calls nautilus_module_initialize, nautilus_module_list_types names the types,
// and one object is made of each. Files are looked up for extensions (nautilus_file_info_lookup)
// among the files registered here, as the file manager finds the files it shows.
class ModuleHost {
public:
    explicit ModuleHost(const std::filesystem::path& module);
    // Shuts the module down unless a test did.
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    const std::vector<GType>& types() const { return types_; }
    // The module's info provider; null when it serves none.
    NautilusInfoProvider* infoProvider() const;
    NautilusMenuProvider* menuProvider() const;

    // nautilus_module_shutdown, as the file manager calls it when it unloads the module.
    void shutdown();

    // Makes `file` findable by its path; `nullptr` forgets it.
    static void registerShown(const std::filesystem::path& path, NautilusFileInfo* file);

private:
    GTypeModule* module_ = nullptr;
    std::vector<GType> types_;
    std::vector<GObject*> objects_;
    bool shutDown_ = false;
};

} // namespace chxtest
