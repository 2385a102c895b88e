#include "platform/qt/QtBusDispatcher.h"

#include <QCoreApplication>

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <climits>

namespace platform {

QtBusDispatcher::QtBusDispatcher(sdbus::IConnection& connection, std::function<void()> onDisconnected, QObject* parent)
    : QObject(parent)
    , connection_(connection)
    , onDisconnected_(std::move(onDisconnected))
{
    if (!onDisconnected_)
        onDisconnected_ = [] { QCoreApplication::quit(); };
    const auto pollData = connection_.getEventLoopPollData();
    notifier_ = std::make_unique<QSocketNotifier>(pollData.fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    wakeUp_.setSingleShot(true);
    connect(&wakeUp_, &QTimer::timeout, this, [this] { drain(); });
    // Messages may already wait in the connection's queue (read during an earlier call).
    wakeUp_.start(0);
}

QtBusDispatcher::~QtBusDispatcher() = default;

bool QtBusDispatcher::drain()
{
    if (lost_)
        return false;
    try {
        while (connection_.processPendingRequest()) {
        }
    } catch (const sdbus::Error&) {
        disconnected();
        return false;
    }
    scheduleWakeUp();
    return true;
}

// The binding may hold messages it has already read, or want to time out a pending call: its
// poll data says when it next needs to run, even when the socket stays quiet.
void QtBusDispatcher::scheduleWakeUp()
{
    const auto pollData = connection_.getEventLoopPollData();
    const auto timeout = pollData.getRelativeTimeout();
    if (!timeout) {
        wakeUp_.stop();
        return;
    }
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(*timeout).count();
    wakeUp_.start(static_cast<int>(std::min<long long>(milliseconds, INT_MAX)));
}

void QtBusDispatcher::disconnected()
{
    lost_ = true;
    notifier_->setEnabled(false);
    wakeUp_.stop();
    onDisconnected_();
}

} // namespace platform
