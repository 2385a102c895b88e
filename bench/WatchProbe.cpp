// Watches one tree with the real directory change watcher (inotify underneath) and counts what
// reaches the handler, for bench/run.py to measure next to the reference watchers.
//
// Usage: chx_watch_probe <folder>
// Prints "ready <microseconds the watches took>" once the tree is watched; then answers each
// "count" line on standard input with "<added> <modified> <renamed> <removed> <last>", where
// <last> is the CLOCK_MONOTONIC time of the last change in nanoseconds (0 before any). Ends at
// the end of its input.
#include "watchpost/CDirectoryChangeHandler.h"
#include "watchpost/CDirectoryChangeWatcher.h"
#include "zbcommon/StringUtil.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class CountingHandler : public CDirectoryChangeHandler {
public:
    void fileAdded(const std::wstring&) override { count(added); }
    void fileRemoved(const std::wstring&) override { count(removed); }
    void fileModified(const std::wstring&) override { count(modified); }
    void fileRenamed(const std::wstring&, const std::wstring&) override { count(renamed); }
    void readFailed(std::uint32_t error, const std::wstring& directory) override
    {
        std::cerr << "read failed " << error << ' ' << StringUtil::convertToUTF8(directory) << std::endl;
    }
    void watchStarted(std::uint32_t error, const std::wstring&) override
    {
        std::lock_guard lock(mutex);
        startError = error;
        started = true;
        startedChanged.notify_all();
    }

    std::uint32_t waitForStart()
    {
        std::unique_lock lock(mutex);
        startedChanged.wait(lock, [this] { return started; });
        return startError;
    }

    std::atomic<std::int64_t> added{0}, modified{0}, renamed{0}, removed{0}, last{0};

private:
    void count(std::atomic<std::int64_t>& counter)
    {
        counter.fetch_add(1, std::memory_order_relaxed);
        last.store(monotonicNanoseconds(), std::memory_order_relaxed);
    }

    std::mutex mutex;
    std::condition_variable startedChanged;
    bool started = false;
    std::uint32_t startError = 0;
};

constexpr std::uint32_t ALL_CHANGES = 0x5B;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: chx_watch_probe <folder>\n";
        return 2;
    }
    auto* handler = new CountingHandler;
    int status = 0;
    {
        CDirectoryChangeWatcher watcher(false, 0);
        const auto begin = std::chrono::steady_clock::now();
        std::uint32_t error = watcher.watchDirectory(StringUtil::convertFromUTF8(argv[1]), ALL_CHANGES, handler, true);
        if (error == 0)
            error = handler->waitForStart();
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        if (error != 0) {
            std::cerr << "chx_watch_probe: watching " << argv[1] << " failed with " << error << '\n';
            status = 1;
        } else {
            std::cout << "ready " << took.count() << std::endl;
            for (std::string line; std::getline(std::cin, line);) {
                if (line == "count")
                    std::cout << handler->added << ' ' << handler->modified << ' ' << handler->renamed << ' '
                              << handler->removed << ' ' << handler->last << std::endl;
            }
        }
        watcher.unwatchAll();
    }
    handler->release();
    return status;
}
