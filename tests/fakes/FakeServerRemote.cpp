/*
 * Client side of a fake's control interface. Each scripting call becomes a synchronous method call
 * on the fake's control object over this object's own session bus connection, and the journal and
 * instance count are read back the same way. Values cross as variants through toVariant and
 * fromVariant, mirroring the handlers in FakeServer::serveControl.
 */
#include "FakeServerRemote.h"

#include "MessageCodec.h"
#include "WaitFor.h"

#include <sdbus-c++/sdbus-c++.h>

namespace chxtest {

namespace {
// These must equal controlPath and controlInterface in FakeServer.cpp.
constexpr const char* remoteControlPath = "/com/quarnel/Chronodex/FakeControl";
constexpr const char* remoteControlInterface = "com.quarnel.Chronodex.Test.FakeControl";
} // namespace

// connection_ is declared before proxy_, so it is initialised first and the proxy can be created
// on it.
FakeServerRemote::FakeServerRemote(const std::string& busName)
    : connection_(sdbus::createSessionBusConnection()),
      proxy_(sdbus::createProxy(*connection_, busName, remoteControlPath))
{
}

FakeServerRemote::~FakeServerRemote() = default;

void FakeServerRemote::answer(const std::string& method, const std::vector<FakeValue>& outValues)
{
    std::vector<sdbus::Variant> values;
    for (const auto& value : outValues)
        values.push_back(toVariant(value));
    proxy_->callMethod("Answer").onInterface(remoteControlInterface).withArguments(method, values);
}

void FakeServerRemote::fail(const std::string& method, platform::HRESULT hresult)
{
    // The HRESULT is sent as a 32-bit signed value to match the Fail handler's parameter.
    proxy_->callMethod("Fail").onInterface(remoteControlInterface).withArguments(method, std::int32_t{hresult});
}

void FakeServerRemote::delay(const std::string& method, std::chrono::milliseconds delay)
{
    // The delay is narrowed to a 32-bit unsigned count of milliseconds to match the Delay
    // handler's parameter.
    proxy_->callMethod("Delay").onInterface(remoteControlInterface).withArguments(
        method, static_cast<std::uint32_t>(delay.count()));
}

void FakeServerRemote::dieOnCall(const std::string& method)
{
    proxy_->callMethod("DieOnCall").onInterface(remoteControlInterface).withArguments(method);
}

void FakeServerRemote::reset() { proxy_->callMethod("Reset").onInterface(remoteControlInterface); }

void FakeServerRemote::clearJournal() { proxy_->callMethod("ClearJournal").onInterface(remoteControlInterface); }

std::vector<FakeCall> FakeServerRemote::journal() const
{
    std::vector<sdbus::Struct<std::string, std::vector<sdbus::Variant>, std::uint64_t>> calls;
    // The reply holds one (method, variant arguments, sequence) struct per journalled call, in
    // journal order.
    proxy_->callMethod("Journal").onInterface(remoteControlInterface).storeResultsTo(calls);
    std::vector<FakeCall> journal;
    for (const auto& received : calls) {
        FakeCall call{received.get<0>(), {}, received.get<2>()};
        for (const auto& arg : received.get<1>())
            call.args.push_back(fromVariant(arg));
        journal.push_back(std::move(call));
    }
    return journal;
}

std::vector<FakeCall> FakeServerRemote::callsOf(const std::string& method) const
{
    std::vector<FakeCall> calls;
    for (auto& call : journal())
        if (call.method == method)
            calls.push_back(std::move(call));
    return calls;
}

bool FakeServerRemote::waitForCalls(std::size_t count, std::chrono::milliseconds limit) const
{
    // Polls every 50 ms, and each poll is a full bus round trip that fetches the whole journal.
    return waitFor([&] { return journal().size() >= count; }, limit, std::chrono::milliseconds(50));
}

std::size_t FakeServerRemote::instancesCreated() const
{
    std::uint64_t count = 0;
    proxy_->callMethod("InstancesCreated").onInterface(remoteControlInterface).storeResultsTo(count);
    return count;
}

bool FakeServerRemote::isReachable() const
{
    try {
        // InstancesCreated serves as a probe; any sdbus::Error, for example when nothing owns the
        // name, reads as unreachable, while other exceptions propagate.
        instancesCreated();
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

void FakeServerRemote::quit() { proxy_->callMethod("Quit").onInterface(remoteControlInterface); }

} // namespace chxtest
