#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

namespace sdbus {
class IConnection;
}

namespace platform {

// Serves a bus connection from the Qt event loop of the thread that creates it: the connection's
// file descriptor sits in a QSocketNotifier, and whenever it is readable (or the binding asks to
// be woken) pending messages are processed until none is left. Method handlers therefore run on
// that thread, between Qt events. When the connection is lost, `onDisconnected` runs once (by
// default it quits the application, so that no server outlives its bus).
class QtBusDispatcher : public QObject {
    Q_OBJECT

public:
    explicit QtBusDispatcher(sdbus::IConnection& connection, std::function<void()> onDisconnected = {},
                             QObject* parent = nullptr);
    ~QtBusDispatcher() override;

    // Processes every pending message now; answers false once the connection is lost.
    bool drain();

private:
    void scheduleWakeUp();
    void disconnected();

    sdbus::IConnection& connection_;
    std::function<void()> onDisconnected_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer wakeUp_;
    bool lost_ = false;
};

} // namespace platform
