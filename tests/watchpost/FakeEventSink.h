#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EventText.h"
#include "watchpost/FSEventSink.h"

namespace chxtest {

// Stands in for the core server's event methods: records each call as a line of text
// ("changed /w/a", "created /w/b fromRename", "renamed /w/new /w/old"), and can be told to
// throw on every call (a server that cannot be reached) or to take its time. Copies share one
// record, so a test keeps a copy while the dispatcher owns another.
class FakeEventSink : public FSEventSink {
public:
    void notifyChanged(const std::wstring& path) override { record("changed " + narrow(path)); }
    void notifyDeleted(const std::wstring& path) override { record("deleted " + narrow(path)); }
    void notifyCreated(const std::wstring& path, bool fromRename) override
    {
        record("created " + narrow(path) + (fromRename ? " fromRename" : ""));
    }
    void notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath) override
    {
        record("renamed " + narrow(newPath) + " " + narrow(oldPath));
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(state->mutex);
        return state->recorded;
    }
    std::size_t count() const
    {
        std::lock_guard lock(state->mutex);
        return state->recorded.size();
    }

    void failEveryCall(bool fail) { state->failing = fail; }
    // Calls whose line is `call` throw; the others are taken.
    void failCall(const std::string& call)
    {
        std::lock_guard lock(state->mutex);
        state->failingCall = call;
    }
    void delayEveryCall(std::chrono::milliseconds delay) { state->delay = delay; }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> recorded; // every attempted call, also those that threw
        std::atomic<bool> failing{false};
        std::string failingCall; // guarded by mutex
        std::atomic<std::chrono::milliseconds> delay{std::chrono::milliseconds(0)};
    };

    void record(const std::string& call)
    {
        std::this_thread::sleep_for(state->delay.load());
        {
            std::lock_guard lock(state->mutex);
            state->recorded.push_back(call);
            if (call == state->failingCall) {
                throw std::runtime_error("core server cannot be reached");
            }
        }
        if (state->failing) {
            throw std::runtime_error("core server cannot be reached");
        }
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace chxtest
