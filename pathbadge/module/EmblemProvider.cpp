/*
 * Registers a GObject type in the module's GTypeModule that implements the file manager's
 * info-provider interface, and keeps that type for emblemProviderType to return. Its interface's
 * update and cancel entries look up the module's EmblemUpdates on every call. When there is none,
 * updates complete at once and cancels do nothing.
 */
#include "pathbadge/module/EmblemProvider.h"

#include "pathbadge/module/EmblemUpdates.h"
#include "pathbadge/module/ModuleState.h"
#include "pathbadge/module/ProviderType.h"

#include <nautilus-extension.h>

namespace pathbadge {

namespace {

// Stays 0 until registerEmblemProviderType runs, and emblemProviderType returns it unchanged.
GType registeredType = 0;

NautilusOperationResult updateFileInfo(NautilusInfoProvider* provider, NautilusFileInfo* file, GClosure* complete,
                                       NautilusOperationHandle** handle)
{
    EmblemUpdates* updates = ModuleState::emblemUpdates();
    // Without an EmblemUpdates, the file is reported complete at once: no emblem is added and
    // `handle` is left unset.
    return updates ? updates->update(provider, file, complete, handle) : NAUTILUS_OPERATION_COMPLETE;
}

void cancelUpdate(NautilusInfoProvider*, NautilusOperationHandle* handle)
{
    if (EmblemUpdates* updates = ModuleState::emblemUpdates())
        updates->cancel(handle);
}

void initInfoProvider(gpointer interface, gpointer)
{
    auto* info = static_cast<NautilusInfoProviderInterface*>(interface);
    info->update_file_info = updateFileInfo;
    info->cancel_update = cancelUpdate;
}

} // namespace

void registerEmblemProviderType(GTypeModule* module)
{
    registeredType = registerProviderType(module, "ChronodexEmblemProvider", NAUTILUS_TYPE_INFO_PROVIDER,
                                          initInfoProvider);
}

GType emblemProviderType()
{
    return registeredType;
}

} // namespace pathbadge
