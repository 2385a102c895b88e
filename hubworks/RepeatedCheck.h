#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace hubworks {

// Runs a check every `interval` on a thread of its own, for what no event announces (a folder
// remounted writable, a mode changed back), until it is destroyed.
class RepeatedCheck {
public:
    RepeatedCheck(std::chrono::milliseconds interval, std::function<void()> check);
    // Returns once the check runs no more.
    ~RepeatedCheck();
    RepeatedCheck(const RepeatedCheck&) = delete;
    RepeatedCheck& operator=(const RepeatedCheck&) = delete;

private:
    void run();

    const std::chrono::milliseconds interval_;
    const std::function<void()> check_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace hubworks
