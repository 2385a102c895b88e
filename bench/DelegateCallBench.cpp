// One call through a delegate (its liveness check included) against the same call made with a
// bare bus proxy, both on a private bus to the test server.
#include "PrivateBus.h"
#include "TestServer.h"
#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "testprobe/TestProbeProxy.h"
#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/CommunicationException.h"

#include <benchmark/benchmark.h>
#include <sdbus-c++/sdbus-c++.h>

#include <memory>

namespace {

using ProbeProxy = com::quarnel::Chronodex::Test::Probe_proxy;

class ProbeDelegate : public AbstractComDelegate {
public:
    platform::Guid getClsid() const override { return CLSID_ComGUI; }
    platform::Guid getIid() const override { return IID_IComGUI; }
    std::wstring getName() const override { return L"ProbeDelegate"; }

    int serverPid()
    {
        auto* p = getComInterface();
        int pid = -1;
        const platform::HRESULT hr = p->call([&] { pid = p->proxy<ProbeProxy>().processId(); });
        if (platform::failed(hr))
            throw CommunicationException("Failed to call the test server", hr);
        return pid;
    }
};

// The bus and the server live for the rest of the process once a benchmark needs them.
struct BusFixture {
    BusFixture()
    {
        chxtest::installTestServer(bus, false, true);
        delegate.serverPid(); // starts the server
    }
    chxtest::PrivateBus bus;
    ProbeDelegate delegate;
};

BusFixture& fixture()
{
    static BusFixture made;
    return made;
}

void BM_DelegateCall_withLivenessCheck(benchmark::State& state)
{
    ProbeDelegate& delegate = fixture().delegate;
    for (auto _ : state)
        benchmark::DoNotOptimize(delegate.serverPid());
}
BENCHMARK(BM_DelegateCall_withLivenessCheck)->Unit(benchmark::kMicrosecond);

void BM_DelegateCall_bareBusCall(benchmark::State& state)
{
    platform::dbus::ComObject* object = fixture().delegate.getComInterface();
    const auto connection = sdbus::createSessionBusConnection();
    const auto proxy = sdbus::createProxy(*connection, object->peer(), object->objectPath());
    for (auto _ : state) {
        int pid = -1;
        proxy->callMethod("processId").onInterface("com.quarnel.Chronodex.Test.Probe").storeResultsTo(pid);
        benchmark::DoNotOptimize(pid);
    }
}
BENCHMARK(BM_DelegateCall_bareBusCall)->Unit(benchmark::kMicrosecond);

} // namespace
