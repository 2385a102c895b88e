// The entry points through which the file manager loads, lists and unloads the extension.
#include "pathbadge/module/EmblemProvider.h"
#include "pathbadge/module/MenuProvider.h"
#include "pathbadge/module/ModuleState.h"

#include <gmodule.h>

// nautilus-extension.h is not included here: it declares these without C linkage.

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule* module)
{
    pathbadge::ModuleState::start(module);
}

G_MODULE_EXPORT void nautilus_module_shutdown(void)
{
    pathbadge::ModuleState::stop();
}

G_MODULE_EXPORT void nautilus_module_list_types(const GType** types, int* count)
{
    static GType provided[2];
    provided[0] = pathbadge::emblemProviderType();
    provided[1] = pathbadge::menuProviderType();
    *types = provided;
    *count = 2;
}

} // extern "C"
