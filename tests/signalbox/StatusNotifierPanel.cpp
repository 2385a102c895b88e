/*
 * Acts as a status-notifier panel over its own bus connection: it reads the item's tool tip, icon
 * pixmaps and exported menu, and sends the three kinds of click, each as a blocking call to the
 * item's service. The constructor opens the connection and one proxy on the item; menu() adds a
 * second proxy on the same service at the object path the item's Menu property names, and decodes
 * the layout reply by hand.
 */
#include "StatusNotifierPanel.h"

namespace chxtest {

namespace {

constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

using Pixmaps = std::vector<sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>>;
using ToolTip = sdbus::Struct<std::string, Pixmaps, std::string, std::string>;

// Reads name from a property dictionary as T, or returns fallback when the key is absent.
template <typename T>
T propertyOr(const std::map<std::string, sdbus::Variant>& properties, const std::string& name, T fallback)
{
    const auto found = properties.find(name);
    return found == properties.end() ? fallback : found->second.get<T>();
}

} // namespace

// Initialization follows the header's declaration order, so connection_ exists before item_'s
// proxy is created on it, and item is moved into address_ only after the proxy has read its
// service and path.
StatusNotifierPanel::StatusNotifierPanel(const std::string& busAddress, StatusNotifierItemAddress item)
    : connection_(sdbus::createSessionBusConnectionWithAddress(busAddress))
    , item_(sdbus::createProxy(*connection_, item.service, item.path))
    , address_(std::move(item))
{
}

sdbus::Variant StatusNotifierPanel::property(const std::string& name)
{
    return item_->getProperty(name).onInterface(ITEM_INTERFACE);
}

std::string StatusNotifierPanel::toolTipTitle()
{
    // The ToolTip struct holds icon name, pixmaps, title and description in that order, so element
    // 2 is the title.
    return std::get<2>(property("ToolTip").get<ToolTip>());
}

std::vector<PanelPixmap> StatusNotifierPanel::iconPixmaps()
{
    std::vector<PanelPixmap> pixmaps;
    for (const auto& pixmap : property("IconPixmap").get<Pixmaps>())
        pixmaps.push_back({std::get<0>(pixmap), std::get<1>(pixmap), std::get<2>(pixmap)});
    return pixmaps;
}

std::vector<PanelMenuEntry> StatusNotifierPanel::menu()
{
    const auto menuPath = property("Menu").get<sdbus::ObjectPath>();
    auto menuProxy = sdbus::createProxy(*connection_, address_.service, menuPath);
    auto call = menuProxy->createMethodCall(MENU_INTERFACE, "GetLayout");
    // Asks for the layout from the root id 0 to unlimited depth (-1) with an empty property list,
    // which requests every property.
    call << std::int32_t{0} << std::int32_t{-1} << std::vector<std::string>{};
    auto reply = menuProxy->callMethod(call);

    // The children are variants that hold further layouts; the binding cannot copy a variant
    // that holds variants, so the layout is read in place.
    std::uint32_t revision = 0;
    std::int32_t rootId = 0;
    std::map<std::string, sdbus::Variant> rootProperties;
    // The reply is the revision followed by the root struct of id, properties and children; only
    // the root's direct children become entries, and each child's own children are read and
    // dropped, so submenus are not flattened.
    reply >> revision;
    reply.enterStruct("ia{sv}av");
    reply >> rootId >> rootProperties;
    reply.enterContainer("v");
    std::vector<PanelMenuEntry> entries;
    // enterVariant returns false once the children array is exhausted, which ends the loop.
    while (reply.enterVariant("(ia{sv}av)")) {
        std::int32_t id = 0;
        std::map<std::string, sdbus::Variant> properties;
        std::vector<sdbus::Variant> children;
        reply.enterStruct("ia{sv}av");
        reply >> id >> properties >> children;
        reply.exitStruct();
        reply.exitVariant();
        entries.push_back({propertyOr<std::string>(properties, "label", ""),
                           propertyOr<std::string>(properties, "type", ""),
                           propertyOr<bool>(properties, "enabled", true)});
    }
    // Clears the failure state the last unsuccessful enterVariant left on the message, so that
    // exitContainer can close the array.
    reply.clearFlags();
    reply.exitContainer();
    return entries;
}

void StatusNotifierPanel::activate(int x, int y)
{
    // Sends the click's screen coordinates to the item's Activate method.
    item_->callMethod("Activate").onInterface(ITEM_INTERFACE).withArguments(x, y);
}

void StatusNotifierPanel::secondaryActivate(int x, int y)
{
    item_->callMethod("SecondaryActivate").onInterface(ITEM_INTERFACE).withArguments(x, y);
}

void StatusNotifierPanel::contextMenu(int x, int y)
{
    item_->callMethod("ContextMenu").onInterface(ITEM_INTERFACE).withArguments(x, y);
}

} // namespace chxtest
