#include "lookglass/server/LookglassServer.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/server/CComGUI.h"
#include "lookglass/server/MainWindowTarget.h"
#include "platform/qt/QtBusDispatcher.h"

#include "zbcommon/Logger.h"
#include "zbcommon/LookglassWindows.h"

#include <QApplication>
#include <QTimer>

#include <sdbus-c++/sdbus-c++.h>

#include <cstdio>

namespace {

std::unique_ptr<sdbus::IConnection> openSessionBus()
{
    try {
        return sdbus::createSessionBusConnection();
    } catch (const sdbus::Error& error) {
        throw LookglassServer::StartFailure(LookglassServer::NoBus,
                                            "cannot reach the session bus: " + error.getMessage());
    }
}

std::unique_ptr<platform::dbus::ClassObject> registerClassObject(sdbus::IConnection& connection)
{
    const std::string busName(COM_CLASS_ComGUI.busName);
    try {
        // Single use queues behind a Lookglass that still waits for its client, so a process
        // the user started gets the name once that one has been used.
        return std::make_unique<platform::dbus::ClassObject>(
            connection, busName,
            platform::dbus::ServedClass{CLSID_ComGUI, IID_IComGUI, std::string(COM_CLASS_ComGUI.objectPath)},
            platform::dbus::ClassUse::SingleUse);
    } catch (const sdbus::Error& error) {
        throw LookglassServer::StartFailure(LookglassServer::NotRegistered,
                                            "cannot take the name " + busName + ": " + error.getMessage());
    }
}

// The process's own name and its close method (see LookglassWindows.h). Without them the
// window still works; only a removal could not close it, so a failure is a line, not the end.
std::unique_ptr<sdbus::IObject> serveWindowClose(sdbus::IConnection& connection)
{
    const std::string name = lookglassWindowName(connection.getUniqueName());
    try {
        auto object = sdbus::createObject(connection, std::string(LOOKGLASS_WINDOW_PATH));
        object->registerMethod(std::string(LOOKGLASS_WINDOW_CLOSE_METHOD))
            .onInterface(std::string(LOOKGLASS_WINDOW_INTERFACE))
            .implementedAs([] {
                // After the answer, from the event loop: also ends a modal dialog's loop.
                QTimer::singleShot(0, qApp, [] {
                    QApplication::closeAllWindows();
                    QCoreApplication::quit();
                });
            });
        object->finishRegistration();
        connection.requestName(name);
        return object;
    } catch (const sdbus::Error& error) {
        Logger::getInstance()->errorf(L"LookglassServer::LookglassServer", L"Cannot take the name %S: %S",
                                      name.c_str(), error.getMessage().c_str());
        return nullptr;
    }
}

} // namespace

LookglassServer::LookglassServer(MainWindowTarget& mainWindow)
    : connection_(openSessionBus())
    , server_(std::make_unique<CComGUI>(*connection_, mainWindow))
    // The default on a lost bus quits the loop: no Lookglass outlives its session.
    , dispatcher_(std::make_unique<platform::QtBusDispatcher>(*connection_))
    , classObject_(registerClassObject(*connection_))
    , windowClose_(serveWindowClose(*connection_))
{
    // Reaching a process the bus has just started can take longer than the window's start
    // delay on a loaded machine; from the connection on, the client's request comes at once.
    classObject_->setOnInstanceCreated([&mainWindow] { mainWindow.clientConnected(); });
}

LookglassServer::~LookglassServer() = default;

LookglassServer::Result LookglassServer::run(MainWindowTarget& mainWindow)
{
    std::unique_ptr<LookglassServer> server;
    try {
        server = std::make_unique<LookglassServer>(mainWindow);
    } catch (const StartFailure& failure) {
        std::fprintf(stderr, "lookglass: %s\n", failure.what());
        return failure.result;
    }
    QApplication::exec();
    return Ended;
}
