#include "hubworks/EventWorker.h"

namespace hubworks {

EventWorker::EventWorker(Handler handler) : handler_(std::move(handler)), thread_([this] { run(); }) {}

EventWorker::~EventWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void EventWorker::post(ReportedEvent event)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
    }
    wake_.notify_all();
}

void EventWorker::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void EventWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        ReportedEvent event = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        handler_(event);
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

} // namespace hubworks
