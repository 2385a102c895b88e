#pragma once

#include "lookglass/calls/HubworksCallerThread.h"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// One core-server call of the history browser on a worker thread of its own.
class BrowserCallerThread : public HubworksCallerThread {
public:
    explicit BrowserCallerThread(std::function<void()> work) : work_(std::move(work)) {}
    void call() override { work_(); }

private:
    std::function<void()> work_;
};

// Runs `work` on a worker while the window goes on painting and serving everything but user
// input, and hands back its result; an exception it throws is thrown again here. `work` makes
// its own delegates (a connection belongs to the thread that made it) and owns copies of
// everything it reads, since the caller's objects can change while it waits.
template <typename Work>
auto callOffUiThread(Work work) -> decltype(work())
{
    std::optional<decltype(work())> result;
    std::exception_ptr failure;
    BrowserCallerThread thread([&result, &failure, &work] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    HubworksCallerThread::runWithIndicator(thread);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
