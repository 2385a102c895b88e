#pragma once

#include "lookglass/calls/HubworksCallerThread.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// One short core-server call off the UI thread: the call gets a delegate made on the worker, the
// main thread keeps handling every event but user input meanwhile, and a failure on the worker
// (a CommunicationException) is thrown again on the calling thread, so callers read as if the
// call had been made in place.
template <typename Delegate, typename Result>
class DelegateCallThread : public HubworksCallerThread {
public:
    // The call keeps copies of what it sends: the caller's objects may change while it runs.
    explicit DelegateCallThread(std::function<Result(Delegate&)> call_) : work(std::move(call_)) {}
    ~DelegateCallThread() override { wait(); }

    void call() override
    {
        try {
            Delegate delegate;
            if constexpr (std::is_void_v<Result>)
                work(delegate);
            else
                result = work(delegate);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    Result collect()
    {
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result);
    }

private:
    struct Nothing {};
    std::function<Result(Delegate&)> work;
    std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>> result;
    std::exception_ptr failure;
};

// Runs `call` (given a Delegate made on a worker thread) with the busy indicator on and returns
// its result; its exception is thrown here. `call` must capture by value.
template <typename Delegate, typename Call>
auto callOffUiThread(Call call) -> std::invoke_result_t<Call&, Delegate&>
{
    using Result = std::invoke_result_t<Call&, Delegate&>;
    DelegateCallThread<Delegate, Result> worker(std::move(call));
    HubworksCallerThread::runWithIndicator(worker);
    return worker.collect();
}
