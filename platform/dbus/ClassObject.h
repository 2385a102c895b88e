#pragma once

#include "platform/base/Guid.h"
#include "platform/dbus/BusName.h"

#include <functional>
#include <memory>
#include <string>

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus

namespace platform::dbus {

// The class a local server serves: CreateInstance(clsid, iid) answers objectPath.
struct ServedClass {
    Guid clsid;
    Guid iid;
    std::string objectPath;
};

// REGCLS_MULTIPLEUSE: the server keeps its name and serves every client.
// REGCLS_SINGLEUSE: the server hands its object to one client and then gives the name up, so
// the next client starts (or reaches a queued) new server process.
enum class ClassUse { MultipleUse, SingleUse };

// The registered class object of a local server: serves com.quarnel.Chronodex.ClassFactory at
// /com/quarnel/Chronodex/ClassFactory and takes the server's well-known name. The object that
// serves the class's interface is the server's own; register it before this.
// Destroying the class object revokes it: the factory leaves the bus and the name is released.
class ClassObject {
public:
    // Multiple use throws std::runtime_error when another process owns the name; single use
    // queues behind it (queued() tells) and gets the name when the owner lets it go.
    ClassObject(sdbus::IConnection& connection, std::string busName, ServedClass served, ClassUse use);
    ~ClassObject();
    ClassObject(const ClassObject&) = delete;
    ClassObject& operator=(const ClassObject&) = delete;

    // Runs after each CreateInstance is granted, before the answer leaves.
    void setOnInstanceCreated(std::function<void()> callback) { onInstanceCreated_ = std::move(callback); }

    bool queued() const { return queued_; }
    // A single-use class object that has handed out its object.
    bool used() const { return used_; }

private:
    std::string createInstance(const std::string& clsid, const std::string& iid);

    sdbus::IConnection& connection_;
    std::string busName_;
    ServedClass served_;
    ClassUse use_;
    std::unique_ptr<sdbus::IObject> factory_;
    std::function<void()> onInstanceCreated_;
    bool queued_ = false;
    bool used_ = false;
    bool ownsName_ = false;
};

} // namespace platform::dbus
