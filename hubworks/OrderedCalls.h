#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hubworks {

// Runs the bus calls that must keep their order with the recording (they change jobs, the
// repository or the tracked folders) one at a time, in the order received, on a thread of its
// own: while one waits for a commit in progress, the bus thread goes on answering the others.
class OrderedCalls {
public:
    OrderedCalls();
    // Runs what is queued, then ends the thread.
    ~OrderedCalls();
    OrderedCalls(const OrderedCalls&) = delete;
    OrderedCalls& operator=(const OrderedCalls&) = delete;

    void post(std::function<void()> call);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace hubworks
