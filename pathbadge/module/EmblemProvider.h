#pragma once

#include <glib-object.h>

namespace pathbadge {

// The file manager's info provider of the module: a GObject type registered in the module's
// GTypeModule that hands every info request to the module's EmblemUpdates.
void registerEmblemProviderType(GTypeModule* module);
GType emblemProviderType();

} // namespace pathbadge
