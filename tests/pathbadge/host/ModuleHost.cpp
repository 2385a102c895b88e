/*
 * Loads an extension library through a GTypeModule subclass. Its load hook opens the library once,
 * resolves the three nautilus_module_* entry points and calls initialize on every load. The
 * constructor points the lookup hook at findShown, uses the module so that load runs, makes one
 * object of each listed type, then drops the use. The unload hook does nothing, so the library
 * stays open. registerShown fills a path-keyed map under a mutex, and findShown answers lookups
 * from that map.
 */
#include "ModuleHost.h"

#include <gmodule.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

// The file manager's hook behind nautilus_file_info_lookup; the extension library leaves it to
// its host to set.
extern "C" NautilusFileInfo* (*nautilus_file_info_getter)(GFile* location, gboolean create);

namespace chxtest {

namespace {

using InitializeFunction = void (*)(GTypeModule*);
using ShutdownFunction = void (*)();
using ListTypesFunction = void (*)(const GType**, int*);

// The GTypeModule parent must come first so that a GTypeModule* can be cast to HostModule* and
// back.
struct HostModule {
    GTypeModule parent;
    GModule* library;
    InitializeFunction initialize;
    ShutdownFunction shutdown;
    ListTypesFunction listTypes;
    const char* path;
};

struct HostModuleClass {
    GTypeModuleClass parent;
};

// GTypeModule calls load each time its use count rises from zero. The library is opened only the
// first time, but initialize runs on every load. Any missing entry point makes the load fail with
// FALSE.
gboolean loadModule(GTypeModule* typeModule)
{
    auto* module = reinterpret_cast<HostModule*>(typeModule);
    if (module->library == nullptr) {
        // Lazy binding resolves symbols on first use; local binding keeps this library's symbols
        // out of the global namespace.
        module->library = g_module_open(module->path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
        if (module->library == nullptr)
            return FALSE;
        gpointer symbol = nullptr;
        if (!g_module_symbol(module->library, "nautilus_module_initialize", &symbol))
            return FALSE;
        module->initialize = reinterpret_cast<InitializeFunction>(symbol);
        if (!g_module_symbol(module->library, "nautilus_module_shutdown", &symbol))
            return FALSE;
        module->shutdown = reinterpret_cast<ShutdownFunction>(symbol);
        if (!g_module_symbol(module->library, "nautilus_module_list_types", &symbol))
            return FALSE;
        module->listTypes = reinterpret_cast<ListTypesFunction>(symbol);
    }
    module->initialize(typeModule);
    return TRUE;
}

// The library stays open, as the file manager keeps its extensions for the process's life.
void unloadModule(GTypeModule*) {}

void initHostModuleClass(gpointer classPointer, gpointer)
{
    auto* moduleClass = G_TYPE_MODULE_CLASS(classPointer);
    moduleClass->load = loadModule;
    moduleClass->unload = unloadModule;
}

// The function-local static registers the type once; the instance size of HostModule gives every
// object room for the extra fields.
GType hostModuleType()
{
    static const GType type = [] {
        const GTypeInfo info = {
            sizeof(HostModuleClass), nullptr, nullptr, initHostModuleClass, nullptr, nullptr,
            sizeof(HostModule), 0, nullptr, nullptr,
        };
        return g_type_register_static(G_TYPE_TYPE_MODULE, "ChxTestHostModule", &info, static_cast<GTypeFlags>(0));
    }();
    return type;
}

// Serializes every read and write of the map returned by shownFiles.
std::mutex shownMutex;
std::map<std::string, NautilusFileInfo*>& shownFiles()
{
    static std::map<std::string, NautilusFileInfo*> files;
    return files;
}

// The create flag is ignored. The result is a new reference the caller owns, or null for an
// unregistered path or a location with no local path.
NautilusFileInfo* findShown(GFile* location, gboolean)
{
    gchar* path = g_file_get_path(location);
    NautilusFileInfo* found = nullptr;
    if (path != nullptr) {
        std::lock_guard lock(shownMutex);
        const auto entry = shownFiles().find(path);
        if (entry != shownFiles().end())
            found = static_cast<NautilusFileInfo*>(g_object_ref(entry->second));
    }
    g_free(path);
    return found;
}

} // namespace

ModuleHost::ModuleHost(const std::filesystem::path& module)
{
    nautilus_file_info_getter = findShown;
    // It is static so that the c_str pointer stored in the module stays valid for the rest of the
    // process.
    static std::string modulePath;
    modulePath = module.string();
    module_ = G_TYPE_MODULE(g_object_new(hostModuleType(), nullptr));
    reinterpret_cast<HostModule*>(module_)->path = modulePath.c_str();
    g_type_module_set_name(module_, modulePath.c_str());
    // g_type_module_use runs loadModule; on failure the message from g_module_error is added to
    // the exception.
    if (!g_type_module_use(module_))
        throw std::runtime_error("the module " + modulePath + " cannot be loaded: " + g_module_error());
    const GType* listed = nullptr;
    int count = 0;
    // listTypes is only called after a successful load, because loadModule sets the entry points.
    reinterpret_cast<HostModule*>(module_)->listTypes(&listed, &count);
    types_.assign(listed, listed + count);
    for (GType type : types_)
        objects_.push_back(G_OBJECT(g_object_new(type, nullptr)));
    // Dropping the use leaves the library open, because unloadModule does nothing.
    g_type_module_unuse(module_);
}

ModuleHost::~ModuleHost()
{
    // Shutdown comes before the objects are released; shutDown_ keeps it from running twice when a
    // test already called it.
    shutdown();
    for (GObject* object : objects_)
        g_object_unref(object);
}

NautilusInfoProvider* ModuleHost::infoProvider() const
{
    // Returns the first object that implements the interface, without a new reference; the host
    // keeps owning it.
    for (GObject* object : objects_) {
        if (NAUTILUS_IS_INFO_PROVIDER(object))
            return NAUTILUS_INFO_PROVIDER(object);
    }
    return nullptr;
}

NautilusMenuProvider* ModuleHost::menuProvider() const
{
    for (GObject* object : objects_) {
        if (NAUTILUS_IS_MENU_PROVIDER(object))
            return NAUTILUS_MENU_PROVIDER(object);
    }
    return nullptr;
}

void ModuleHost::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    reinterpret_cast<HostModule*>(module_)->shutdown();
}

// The map stores the pointer without taking a reference, so the caller must keep file alive until
// it unregisters it. Registering the same path again replaces the old entry.
void ModuleHost::registerShown(const std::filesystem::path& path, NautilusFileInfo* file)
{
    std::lock_guard lock(shownMutex);
    if (file)
        shownFiles()[path.string()] = file;
    else
        shownFiles().erase(path.string());
}

} // namespace chxtest
