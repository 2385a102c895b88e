// A small local server for client tests: serves the ComGUI class (the interface records every
// call) and a probe interface on the same object, dispatched from a Qt event loop.
// Usage: chx_test_com_server [-Embedding] [--single-use] [--plain-loop]
#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ClassObject.h"
#include "platform/dbus/EventLoop.h"
#include "platform/dbus/HResultError.h"
#include "platform/qt/QtBusDispatcher.h"
#include "proxies/IComGUIAdaptor.h"
#include "testprobe/TestProbeAdaptor.h"

#include <QCoreApplication>

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Serves the GUI and probe adaptors on one object; each show call is recorded as a string in
// calls_, in arrival order, and a client reads them back through receivedCalls.
class TestGuiObject final
    : public sdbus::AdaptorInterfaces<com::quarnel::Chronodex::IComGUI_adaptor, com::quarnel::Chronodex::Test::Probe_adaptor> {
public:
    TestGuiObject(sdbus::IConnection& connection, std::string path)
        : AdaptorInterfaces(connection, std::move(path))
    {
        // The adaptor is registered only after the AdaptorInterfaces base is fully built and
        // unregistered in the destructor before the bases go away, so no call reaches a partly
        // constructed or destroyed object.
        registerAdaptor();
    }
    ~TestGuiObject() { unregisterAdaptor(); }

private:
    void showHistoryBrowser(const std::string& pPath) override { calls_.push_back("showHistoryBrowser " + pPath); }
    void showFoldersManagement() override { calls_.push_back("showFoldersManagement"); }
    void showConfiguration() override { calls_.push_back("showConfiguration"); }
    void showTagDialog(const std::string& pPath) override { calls_.push_back("showTagDialog " + pPath); }

    int32_t processId() override { return static_cast<int32_t>(::getpid()); }
    // Throws the error built from the given HRESULT, so the calling client sees the call fail with
    // that code.
    void fail(const int32_t& hresult) override { throw platform::dbus::hresultError(hresult); }
    // Both sleep variants block the thread that dispatches the call for the given number of
    // milliseconds before answering.
    void sleep(const int32_t& milliseconds) override { pause(milliseconds); }
    void sleepLong(const int32_t& milliseconds) override { pause(milliseconds); }
    std::vector<std::string> receivedCalls() override { return calls_; }
    int32_t instancesCreated() override { return instancesCreated_; }
    int32_t pingsReceived() override { return pingsReceived_; }

public:
    void countInstance() { ++instancesCreated_; }
    void countPing() { ++pingsReceived_; }

private:

    static void pause(int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

    std::vector<std::string> calls_;
    int32_t instancesCreated_ = 0;
    int32_t pingsReceived_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    bool singleUse = false;
    bool plainLoop = false;
    // Only the two flags are recognised here; other arguments such as -Embedding are ignored by
    // this loop.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--single-use") == 0)
            singleUse = true;
        if (std::strcmp(argv[i], "--plain-loop") == 0)
            plainLoop = true;
    }

    QCoreApplication application(argc, argv);
    auto connection = sdbus::createSessionBusConnection();
    TestGuiObject object(*connection, std::string(COM_CLASS_ComGUI.objectPath));
    // The bus library answers pings itself; a match sees each one first.
    connection->addMatch("type='method_call',interface='org.freedesktop.DBus.Peer',member='Ping'",
                         [&object](sdbus::Message&) { object.countPing(); }, sdbus::floating_slot);
    std::unique_ptr<platform::QtBusDispatcher> dispatcher;
    // With --plain-loop no Qt dispatcher is created, and the bus is served by
    // serveUntilDisconnected instead of the Qt event loop.
    if (!plainLoop)
        dispatcher = std::make_unique<platform::QtBusDispatcher>(*connection);
    platform::dbus::ClassObject classObject(
        *connection, std::string(COM_CLASS_ComGUI.busName),
        {CLSID_ComGUI, IID_IComGUI, std::string(COM_CLASS_ComGUI.objectPath)},
        singleUse ? platform::dbus::ClassUse::SingleUse : platform::dbus::ClassUse::MultipleUse);
    // Each instance the class object hands out is counted and can be read through
    // instancesCreated.
    classObject.setOnInstanceCreated([&object] { object.countInstance(); });
    if (plainLoop)
        return platform::dbus::serveUntilDisconnected(*connection) ? 0 : 1;
    return application.exec();
}
