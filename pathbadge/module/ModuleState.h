#pragma once

#include <glib-object.h>

#include <memory>

// Kept free of the extension header: it declares the entry points without C linkage.
namespace pathbadge {

class ContextMenus;
class CoreServerWatch;
class EmblemUpdates;
class ProductSetUp;

// What the module keeps between the file manager's calls, from nautilus_module_initialize to
// nautilus_module_shutdown. Used on the file manager's main thread only.
class ModuleState {
public:
    // Reads the tunables, starts the workers and follows whether Chronodex is set up and whether
    // its core server runs.
    static void start(GTypeModule* module);
    // Ends every piece of work of the module (joining the worker) before the module goes.
    static void stop();
    // The running module's emblem side, or null when it is not running.
    static EmblemUpdates* emblemUpdates();
    // The running module's menu side, or null when it is not running.
    static ContextMenus* contextMenus();

    ModuleState();
    ~ModuleState();

private:
    std::unique_ptr<ProductSetUp> setUp_;
    std::unique_ptr<CoreServerWatch> coreServer_;
    std::unique_ptr<EmblemUpdates> updates_;
    std::unique_ptr<ContextMenus> menus_;
};

} // namespace pathbadge
