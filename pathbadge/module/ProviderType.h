#pragma once

#include <glib-object.h>

namespace pathbadge {

// Registers in the module's GTypeModule a plain GObject type that implements one of the file
// manager's provider interfaces, filled in by `initInterface`; answers the new type.
GType registerProviderType(GTypeModule* module, const char* typeName, GType interfaceType,
                           GInterfaceInitFunc initInterface);

} // namespace pathbadge
