/*
 * Registers the module's menu provider type and fills its interface so that selected items get
 * their menu from the running module's ContextMenus, while the folder's background gets none.
 */
#include "pathbadge/module/MenuProvider.h"

#include "pathbadge/module/ContextMenus.h"
#include "pathbadge/module/ModuleState.h"
#include "pathbadge/module/ProviderType.h"

#include <nautilus-extension.h>

namespace pathbadge {

namespace {

// Zero until registerMenuProviderType runs; menuProviderType answers it as stored.
GType registeredMenuType = 0;

GList* getFileItems(NautilusMenuProvider* provider, GList* files)
{
    ContextMenus* menus = ModuleState::contextMenus();
    // Null while the module is not running (before start or after stop): no items then.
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
    registeredMenuType = registerProviderType(module, "ChronodexMenuProvider", NAUTILUS_TYPE_MENU_PROVIDER,
                                          initMenuProvider);
}

GType menuProviderType()
{
    return registeredMenuType;
}

} // namespace pathbadge
