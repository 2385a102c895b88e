#include "signalbox/SignalboxServer.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ClassObject.h"
#include "platform/qt/QtBusDispatcher.h"
#include "signalbox/CComTray.h"
#include "signalbox/TrayCallWorker.h"

#include <QCoreApplication>
#include <QTimer>

#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <stdexcept>

namespace {

// What ends the loop: quit answers 1, a lost bus BUS_LOST_CODE, the idle end 0.
constexpr int QUIT_CODE = 1;
constexpr int BUS_LOST_CODE = 3;

} // namespace

SignalboxServer::SignalboxServer(TrayIconManager* manager, Options options)
    : manager_(manager)
    , options_(options)
{
}

SignalboxServer::Outcome SignalboxServer::run()
{
    auto connection = sdbus::createSessionBusConnection();
    // Its calls end before the objects that receive their results go.
    auto worker = std::make_unique<TrayCallWorker>(options_.callTimeout);

    QTimer idleTimer;
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(options_.idleShutdown);
    const bool endsWhenIdle = manager_ == nullptr;
    QObject::connect(&idleTimer, &QTimer::timeout, [&] {
        if (worker->busy())
            idleTimer.start();
        else
            QCoreApplication::exit(0);
    });
    const auto noteCall = [&] {
        if (endsWhenIdle)
            idleTimer.start();
    };

    CComTray tray(*connection, manager_, *worker, [](int code) { QCoreApplication::exit(code); }, noteCall);
    platform::QtBusDispatcher dispatcher(*connection, [] { QCoreApplication::exit(BUS_LOST_CODE); });
    std::unique_ptr<platform::dbus::ClassObject> classObject;
    try {
        classObject = std::make_unique<platform::dbus::ClassObject>(
            *connection, std::string(COM_CLASS_ComTray.busName),
            platform::dbus::ServedClass{CLSID_ComTray, IID_IComTray, std::string(COM_CLASS_ComTray.objectPath)},
            platform::dbus::ClassUse::MultipleUse);
    } catch (const std::runtime_error&) {
        return NameTaken;
    }

    noteCall();
    int code = 0;
    do {
        code = QCoreApplication::exec();
    } while (code == 0 && !endsWhenIdle);
    classObject.reset();
    worker.reset();
    return code == BUS_LOST_CODE ? BusLost : Ended;
}
