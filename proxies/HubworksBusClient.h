#pragma once

#include "interfaces/ComIdentifiers.h"
#include "proxies/IComHubworksProxy.h"

#include <sdbus-c++/sdbus-c++.h>

#include <string>

// A direct client of the core server on the session bus, for programs that call it as a peer
// would (benchmarks and tests), without the system's own call machinery in between.
class HubworksBusClient : public sdbus::ProxyInterfaces<com::quarnel::Chronodex::IComHubworks_proxy> {
public:
    HubworksBusClient()
        : ProxyInterfaces(sdbus::createSessionBusConnection(), std::string(COM_CLASS_ComHubworks.busName),
                          std::string(COM_CLASS_ComHubworks.objectPath))
    {
        registerProxy();
    }
    ~HubworksBusClient() { unregisterProxy(); }
    HubworksBusClient(const HubworksBusClient&) = delete;
    HubworksBusClient& operator=(const HubworksBusClient&) = delete;

    sdbus::IProxy& proxy() { return getProxy(); }
};
