#pragma once

#include <glib-object.h>

namespace pathbadge {

// The file manager's menu provider of the module: a GObject type registered in the module's
// GTypeModule that hands every menu request to the module's ContextMenus.
void registerMenuProviderType(GTypeModule* module);
GType menuProviderType();

} // namespace pathbadge
