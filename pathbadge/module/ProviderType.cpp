/*
 * Registers a dynamic GObject type with empty class and instance structs in the module's type
 * module and attaches one provider interface to it.
 */
#include "pathbadge/module/ProviderType.h"

namespace pathbadge {

namespace {

// A provider keeps no state of its own: the module's state serves every instance.
struct ProviderInstance {
    GObject parent;
};

struct ProviderClass {
    GObjectClass parent;
};

} // namespace

GType registerProviderType(GTypeModule* module, const char* typeName, GType interfaceType,
                           GInterfaceInitFunc initInterface)
{
    // Only the two sizes are set and there is no class or instance init, so instances carry
    // nothing beyond GObject.
    const GTypeInfo typeInfo = {
        sizeof(ProviderClass), nullptr, nullptr, nullptr, nullptr, nullptr,
        sizeof(ProviderInstance), 0, nullptr, nullptr,
    };
    // No flags: the type is not abstract and can be instantiated.
    const GType type = g_type_module_register_type(module, G_TYPE_OBJECT, typeName, &typeInfo,
                                                   static_cast<GTypeFlags>(0));
    const GInterfaceInfo interfaceInfo = {initInterface, nullptr, nullptr};
    g_type_module_add_interface(module, type, interfaceType, &interfaceInfo);
    return type;
}

} // namespace pathbadge
