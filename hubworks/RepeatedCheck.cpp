/*
 * The worker runs the check whenever a wait of one interval times out; the destructor sets the
 * stop flag under the mutex, then wakes the worker and joins it.
 */
#include "hubworks/RepeatedCheck.h"

namespace hubworks {

// thread_ is declared last, so the interval, check, mutex and flag all exist before the thread
// starts reading them.
RepeatedCheck::RepeatedCheck(std::chrono::milliseconds interval, std::function<void()> check)
    : interval_(interval), check_(std::move(check)), thread_([this] { run(); })
{
}

RepeatedCheck::~RepeatedCheck()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RepeatedCheck::run()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
        // The check runs unlocked so that the stop flag can be set meanwhile.
        lock.unlock();
        check_();
        lock.lock();
    }
}

} // namespace hubworks
