#include "signalbox/SignalboxServer.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ClassObject.h"
#include "platform/qt/QtBusDispatcher.h"
#include "signalbox/CComTray.h"
#include "signalbox/TrayCallWorker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <stdexcept>

namespace {

// What ends the loop: quit answers 1, a lost bus BUS_LOST_CODE, the idle end 0.
constexpr int QUIT_CODE = 1;
constexpr int BUS_LOST_CODE = 3;

// Takes the name, waiting up to `wait` while another process holds it; null when it stays taken.
// The icon and the calls of the process are served meanwhile.
std::unique_ptr<platform::dbus::ClassObject> registerClassObject(sdbus::IConnection& connection,
                                                                 std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        try {
            return std::make_unique<platform::dbus::ClassObject>(
                connection, std::string(COM_CLASS_ComTray.busName),
                platform::dbus::ServedClass{CLSID_ComTray, IID_IComTray, std::string(COM_CLASS_ComTray.objectPath)},
                platform::dbus::ClassUse::MultipleUse);
        } catch (const std::runtime_error&) {
            if (std::chrono::steady_clock::now() >= deadline)
                return nullptr;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(100);
    }
}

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
    CComTray* served = nullptr;
    QObject::connect(&idleTimer, &QTimer::timeout, [&] {
        // A wait for another session of the user carries out this session's start later.
        if (worker->busy() || (served && served->waitsForAnotherSession()))
            idleTimer.start();
        else
            QCoreApplication::exit(0);
    });
    const auto noteCall = [&] {
        if (endsWhenIdle)
            idleTimer.start();
    };

    CComTray tray(*connection, manager_, *worker, [](int code) { QCoreApplication::exit(code); }, noteCall,
                  options_.otherSession);
    served = &tray;
    platform::QtBusDispatcher dispatcher(*connection, [] { QCoreApplication::exit(BUS_LOST_CODE); });
    auto classObject = registerClassObject(*connection, endsWhenIdle ? std::chrono::milliseconds(0) : options_.nameWait);
    if (!classObject)
        return NameTaken;

    noteCall();
    int code = 0;
    do {
        code = QCoreApplication::exec();
    } while (code == 0 && !endsWhenIdle);
    classObject.reset();
    worker.reset();
    return code == BUS_LOST_CODE ? BusLost : Ended;
}
