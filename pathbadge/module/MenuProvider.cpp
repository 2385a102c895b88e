#include "pathbadge/module/MenuProvider.h"

#include "pathbadge/module/ContextMenus.h"
#include "pathbadge/module/ModuleState.h"

#include <nautilus-extension.h>

namespace pathbadge {

namespace {

struct MenuProviderInstance {
    GObject parent;
};

struct MenuProviderClass {
    GObjectClass parent;
};

GType registeredType = 0;

GList* getFileItems(NautilusMenuProvider* provider, GList* files)
{
    ContextMenus* menus = ModuleState::contextMenus();
    return menus ? menus->fileItems(provider, files) : nullptr;
}

// The folder's background gets no items: the menu is for selected items.
GList* getBackgroundItems(NautilusMenuProvider*, NautilusFileInfo*)
{
    return nullptr;
}

void initMenuProvider(gpointer interface, gpointer)
{
    auto* menu = static_cast<NautilusMenuProviderInterface*>(interface);
    menu->get_file_items = getFileItems;
    menu->get_background_items = getBackgroundItems;
}

} // namespace

void registerMenuProviderType(GTypeModule* module)
{
    const GTypeInfo typeInfo = {
        sizeof(MenuProviderClass), nullptr, nullptr, nullptr, nullptr, nullptr,
        sizeof(MenuProviderInstance), 0, nullptr, nullptr,
    };
    registeredType = g_type_module_register_type(module, G_TYPE_OBJECT, "ChronodexMenuProvider", &typeInfo,
                                                 static_cast<GTypeFlags>(0));
    const GInterfaceInfo menuProvider = {initMenuProvider, nullptr, nullptr};
    g_type_module_add_interface(module, registeredType, NAUTILUS_TYPE_MENU_PROVIDER, &menuProvider);
}

GType menuProviderType()
{
    return registeredType;
}

} // namespace pathbadge
