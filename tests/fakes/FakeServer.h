#pragma once

#include "FakeValue.h"
#include "InterfaceDescription.h"

#include "platform/base/HResult.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
class MethodCall;
} // namespace sdbus

namespace platform::dbus {
class ClassObject;
}

namespace chxtest {

// Where a server of the system lives on the bus and what it serves.
struct FakeServerAddress {
    std::string busName;       // com.quarnel.Chronodex.<Server>
    std::string objectPath;    // /com/quarnel/Chronodex/<Class>
    std::string clsid;         // the class its class factory serves
    std::string iid;           // the interface of that class
    std::filesystem::path interfaceXml;
};

FakeServerAddress coreServerAddress();   // IComHubworks
FakeServerAddress eventAdapterAddress(); // IComEventAdapter (Watchpost)
FakeServerAddress mainWindowAddress();   // IComGUI (Lookglass)
FakeServerAddress trayAddress();         // IComTray (Signalbox)

// One call as the fake received it: arguments decoded along the method's signature (structs
// and arrays as lists), in the order the fake received them.
struct FakeCall {
    std::string method;
    std::vector<FakeValue> args;
    std::uint64_t sequence = 0; // process-wide, so calls on two fakes can be ordered
};

// What a fake does when a method is called. Unscripted methods answer neutral values
// (0, "", empty lists, structs of those).
struct FakeScript {
    std::vector<FakeValue> answer;  // out values in order; missing ones are neutral
    platform::HRESULT failure = platform::S_OK;
    std::chrono::milliseconds delay{0};
    bool diesOnCall = false; // the process ends without answering, as a crashed server would
};

// A scriptable stand-in for one server of the system on the (test) session bus. It owns the
// server's well-known name, serves the class factory and every method of its interface from
// the interface's XML, and runs its own connection on a thread of its own.
class FakeServer {
public:
    enum class Control { NotServed, Served };

    // With Control::Served it also serves the control interface through which another process
    // scripts this fake and reads its journal (see FakeServerRemote), before it takes its name,
    // so whoever the bus started it for can script it at once.
    explicit FakeServer(FakeServerAddress address, Control control = Control::NotServed);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Scripting; each replaces what was scripted for that method before.
    void answer(const std::string& method, std::vector<FakeValue> outValues);
    void fail(const std::string& method, platform::HRESULT hresult);
    void delay(const std::string& method, std::chrono::milliseconds delay);
    void reset(); // forgets every script and the journal
    // Ends the whole process when the method is called, after journalling the call; only for a
    // fake in a process of its own (see FakeServerRemote).
    void dieOnCall(const std::string& method);

    std::vector<FakeCall> journal() const;
    std::vector<FakeCall> callsOf(const std::string& method) const;
    void clearJournal();
    // Waits until the journal holds at least count calls (generous default limit).
    bool waitForCalls(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // How often its class factory handed out the object.
    std::size_t instancesCreated() const;

    std::string uniqueName() const;
    const FakeServerAddress& address() const { return address_; }
    const InterfaceDescription& interfaceDescription() const { return interface_; }

    // Ends the server as if its process died: the name and the connection go away. Tests start
    // a new FakeServer to bring it back.
    void kill();
    bool isRunning() const;

    // Blocks until a controlling process calls Quit.
    void waitUntilQuitRequested();

    // For the control interface and the remote client.
    FakeScript scriptOf(const std::string& method) const;

private:
    void registerMethods();
    void serveControl();
    void registerClassFactory();
    void handleCall(const MethodDescription& method, sdbus::MethodCall call);

    FakeServerAddress address_;
    InterfaceDescription interface_;
    mutable std::mutex mutex_;
    std::map<std::string, FakeScript> scripts_;
    std::vector<FakeCall> journal_;
    std::size_t instancesCreated_ = 0;
    bool quitRequested_ = false;
    std::condition_variable quitChanged_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<platform::dbus::ClassObject> classObject_;
    std::unique_ptr<sdbus::IObject> control_;
};

} // namespace chxtest
