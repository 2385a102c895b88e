#include "pathbadge/module/EmblemProvider.h"

#include "pathbadge/module/EmblemUpdates.h"
#include "pathbadge/module/ModuleState.h"

#include <nautilus-extension.h>

namespace pathbadge {

namespace {

struct EmblemProviderInstance {
    GObject parent;
};

struct EmblemProviderClass {
    GObjectClass parent;
};

GType registeredType = 0;

NautilusOperationResult updateFileInfo(NautilusInfoProvider* provider, NautilusFileInfo* file, GClosure* complete,
                                       NautilusOperationHandle** handle)
{
    EmblemUpdates* updates = ModuleState::emblemUpdates();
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
    const GTypeInfo typeInfo = {
        sizeof(EmblemProviderClass), nullptr, nullptr, nullptr, nullptr, nullptr,
        sizeof(EmblemProviderInstance), 0, nullptr, nullptr,
    };
    registeredType = g_type_module_register_type(module, G_TYPE_OBJECT, "ChronodexEmblemProvider", &typeInfo,
                                                 static_cast<GTypeFlags>(0));
    const GInterfaceInfo infoProvider = {initInfoProvider, nullptr, nullptr};
    g_type_module_add_interface(module, registeredType, NAUTILUS_TYPE_INFO_PROVIDER, &infoProvider);
}

GType emblemProviderType()
{
    return registeredType;
}

} // namespace pathbadge
