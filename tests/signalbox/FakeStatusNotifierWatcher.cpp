#include "FakeStatusNotifierWatcher.h"

namespace chxtest {

namespace {

constexpr const char* INTERFACE = "org.kde.StatusNotifierWatcher";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const std::string& busAddress)
    : connection_(sdbus::createSessionBusConnectionWithAddress(busAddress))
{
    object_ = sdbus::createObject(*connection_, "/StatusNotifierWatcher");
    object_->registerMethod("RegisterStatusNotifierItem").onInterface(INTERFACE)
        .withInputParamNames("service")
        .implementedAs([this](const std::string& service) { registerItem(service); });
    object_->registerMethod("RegisterStatusNotifierHost").onInterface(INTERFACE)
        .withInputParamNames("service")
        .implementedAs([](const std::string&) {});
    object_->registerProperty("RegisteredStatusNotifierItems").onInterface(INTERFACE)
        .withGetter([this] { return itemNames(); });
    object_->registerProperty("IsStatusNotifierHostRegistered").onInterface(INTERFACE)
        .withGetter([] { return true; });
    object_->registerProperty("ProtocolVersion").onInterface(INTERFACE)
        .withGetter([] { return std::int32_t{0}; });
    object_->registerSignal("StatusNotifierItemRegistered").onInterface(INTERFACE).withParameters<std::string>();
    object_->registerSignal("StatusNotifierItemUnregistered").onInterface(INTERFACE).withParameters<std::string>();
    object_->registerSignal("StatusNotifierHostRegistered").onInterface(INTERFACE);
    object_->finishRegistration();
    // The name is requested only after finishRegistration, so a client that finds the name owned
    // also finds the whole interface in place.
    connection_->requestName(Name);
    connection_->enterEventLoopAsync();
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    // Serving stops first, so no registration handler is still running when object_ and then
    // connection_ are destroyed.
    connection_->leaveEventLoop();
    object_.reset();
    connection_.reset();
}

std::vector<StatusNotifierItemAddress> FakeStatusNotifierWatcher::registeredItems() const
{
    std::lock_guard lock(mutex_);
    return items_;
}

// An item names either its bus name (its object then sits at the usual path) or only its object
// path (on the caller's own connection).
void FakeStatusNotifierWatcher::registerItem(const std::string& serviceOrPath)
{
    // The sender is the unique name of the caller's connection; an item that gives only a path is
    // addressed on that connection.
    const std::string sender = object_->getCurrentlyProcessedMessage()->getSender();
    // A leading '/' selects the case: "/Item" sent from ":1.5" gives {":1.5", "/Item"}, while a
    // bus name "a.b" gives {"a.b", "/StatusNotifierItem"}.
    StatusNotifierItemAddress item = serviceOrPath.starts_with('/')
        ? StatusNotifierItemAddress{sender, serviceOrPath}
        : StatusNotifierItemAddress{serviceOrPath, ITEM_PATH};
    {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
    }
    // The signal is emitted after the lock is released. Service and path are joined with no
    // separator, as in ":1.5/Item", the same form itemNames answers.
    object_->emitSignal("StatusNotifierItemRegistered").onInterface(INTERFACE).withArguments(item.service + item.path);
}

std::vector<std::string> FakeStatusNotifierWatcher::itemNames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& item : items_)
        names.push_back(item.service + item.path);
    return names;
}

} // namespace chxtest
