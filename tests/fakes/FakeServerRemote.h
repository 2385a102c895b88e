#pragma once

#include "FakeServer.h"

#include <memory>

namespace sdbus {
class IConnection;
class IProxy;
} // namespace sdbus

namespace chxtest {

// Scripts a fake that runs in another process (the fake_hubworks program) through its control
// interface, with the same calls as a FakeServer in the test's own process.
class FakeServerRemote {
public:
    explicit FakeServerRemote(const std::string& busName);
    ~FakeServerRemote();
    FakeServerRemote(const FakeServerRemote&) = delete;
    FakeServerRemote& operator=(const FakeServerRemote&) = delete;

    void answer(const std::string& method, const std::vector<FakeValue>& outValues);
    void fail(const std::string& method, platform::HRESULT hresult);
    void delay(const std::string& method, std::chrono::milliseconds delay);
    void dieOnCall(const std::string& method);
    void reset();

    std::vector<FakeCall> journal() const;
    std::vector<FakeCall> callsOf(const std::string& method) const;
    void clearJournal();
    bool waitForCalls(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    std::size_t instancesCreated() const;

    // Whether the fake process answers its control interface.
    bool isReachable() const;
    // Asks the fake process to end.
    void quit();

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

} // namespace chxtest
