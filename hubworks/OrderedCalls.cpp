#include "hubworks/OrderedCalls.h"

namespace hubworks {

OrderedCalls::OrderedCalls() : thread_([this] { run(); }) {}

OrderedCalls::~OrderedCalls()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void OrderedCalls::post(std::function<void()> call)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
    }
    wake_.notify_all();
}

void OrderedCalls::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        std::function<void()> call = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        call();
        // The call holds the bus's reply: release it before our lock, as the bus thread takes
        // the bus's lock first and ours second when it posts.
        call = nullptr;
        lock.lock();
    }
}

} // namespace hubworks
