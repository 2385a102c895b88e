#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pathbadge {

// One thread that runs tasks one after another with a context made on that thread (delegates
// belong to the thread that made them). Nothing a task throws leaves the thread: it goes to
// `onFailure`, so a fault never ends the host.
template <typename Context>
class SerialWorker {
public:
    using Task = std::function<void(Context&)>;

    SerialWorker(std::function<std::unique_ptr<Context>()> makeContext, std::function<void(const char*)> onFailure)
        : makeContext_(std::move(makeContext))
        , onFailure_(std::move(onFailure))
        , thread_([this] { run(); })
    {
    }
    ~SerialWorker() { stop(); }
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues a task; ignored once the worker stops.
    void post(Task task)
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Drops what is queued, waits for the task in hand and ends the thread. Idempotent.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            tasks_.clear();
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run()
    {
        std::unique_ptr<Context> context = guarded([this] { return makeContext_(); });
        while (std::optional<Task> task = next()) {
            if (context)
                guarded([&] { (*task)(*context); });
        }
        guarded([&] { context.reset(); });
    }

    std::optional<Task> next()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_)
            return std::nullopt;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }

    template <typename Function>
    auto guarded(Function&& function) -> decltype(function())
    {
        try {
            return function();
        } catch (const std::exception& error) {
            report(error.what());
        } catch (...) {
            report("unknown exception");
        }
        return decltype(function())();
    }

    void report(const char* what) noexcept
    {
        try {
            onFailure_(what);
        } catch (...) {
            // Nothing more can be told.
        }
    }

    std::function<std::unique_ptr<Context>()> makeContext_;
    std::function<void(const char*)> onFailure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pathbadge
