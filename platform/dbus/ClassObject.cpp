/*
 * Serves CreateInstance for one class on the bus and owns the server's well-known name, checking
 * each request's class and interface against the served ones. A single-use object answers once and
 * drops its name before replying, so the bus routes the next request elsewhere. The destructor
 * unregisters the factory and then releases the name if it is still held.
 */
#include "platform/dbus/ClassObject.h"

#include "platform/base/HResult.h"
#include "platform/dbus/ComBus.h"
#include "platform/dbus/HResultError.h"

#include <sdbus-c++/sdbus-c++.h>

#include <stdexcept>

namespace platform::dbus {

ClassObject::ClassObject(sdbus::IConnection& connection, std::string busName, ServedClass served, ClassUse use)
    : connection_(connection)
    , busName_(std::move(busName))
    , served_(std::move(served))
    , use_(use)
    , factory_(sdbus::createObject(connection, std::string(CLASS_FACTORY_PATH)))
{
    // The factory method is registered before the name is requested, so a client that reaches the
    // name already finds CreateInstance.
    factory_->registerMethod(std::string(CREATE_INSTANCE_METHOD))
        .onInterface(std::string(CLASS_FACTORY_INTERFACE))
        .withInputParamNames("clsid", "iid")
        .withOutputParamNames("object")
        .implementedAs([this](const std::string& clsid, const std::string& iid) {
            return sdbus::ObjectPath(createInstance(clsid, iid));
        });
    factory_->finishRegistration();

    // Only single use asks to be queued; multiple use, which does not queue, gets Exists when the
    // name is already owned.
    const auto result = requestName(connection_, busName_, use_ == ClassUse::SingleUse);
    if (result == NameRequestResult::Exists)
        throw std::runtime_error("the bus name " + busName_ + " is owned by another process");
    queued_ = result == NameRequestResult::InQueue;
    // Set even when queued, because a queued request must also be released to leave the queue.
    ownsName_ = true;
}

ClassObject::~ClassObject()
{
    factory_->unregister();
    if (!ownsName_)
        return;
    try {
        releaseName(connection_, busName_);
    } catch (const sdbus::Error&) {
        // A lost bus has already dropped the name.
    }
}

std::string ClassObject::createInstance(const std::string& clsid, const std::string& iid)
{
    const auto requestedClass = Guid::tryParse(clsid);
    // A clsid that does not parse fails the same way as one that names another class.
    if (!requestedClass || *requestedClass != served_.clsid)
        throw hresultError(CLASS_E_CLASSNOTAVAILABLE, "class " + clsid + " is not served here");
    const auto requestedInterface = Guid::tryParse(iid);
    if (!requestedInterface || *requestedInterface != served_.iid)
        throw hresultError(E_NOINTERFACE, "interface " + iid + " is not served here");
    if (use_ == ClassUse::SingleUse) {
        // A second request gets CLASS_OBJECT_USED_ERROR, which the client's requestInstance takes
        // as a reason to try again.
        if (used_)
            throw sdbus::Error(std::string(CLASS_OBJECT_USED_ERROR), "the class object has been used");
        used_ = true;
        // Given up before the answer leaves, so that the client's next request starts a new server.
        releaseName(connection_, busName_);
        ownsName_ = false;
    }
    if (onInstanceCreated_)
        onInstanceCreated_();
    return served_.objectPath;
}

} // namespace platform::dbus
