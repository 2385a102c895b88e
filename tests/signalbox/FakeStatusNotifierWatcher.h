#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace chxtest {

// What a panel that draws tray items would see: where an item published itself.
struct StatusNotifierItemAddress {
    std::string service;
    std::string path;
};

// A panel's StatusNotifierWatcher on the private bus, with a host registered, so that programs
// see a tray that speaks the StatusNotifierItem protocol. It records every item that registers.
// Its connection is served on a thread of its own; destroying it releases the watcher's name,
// as a panel that quits does.
class FakeStatusNotifierWatcher {
public:
    static constexpr const char* Name = "org.kde.StatusNotifierWatcher";

    explicit FakeStatusNotifierWatcher(const std::string& busAddress);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    std::vector<StatusNotifierItemAddress> registeredItems() const;

private:
    void registerItem(const std::string& serviceOrPath);
    std::vector<std::string> itemNames() const;

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    std::vector<StatusNotifierItemAddress> items_;
};

} // namespace chxtest
