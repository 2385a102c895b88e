/*
 * Starts the server program on the private bus with -Embedding and its configuration file, then
 * opens a ComConnection and creates the instance through it, so each test begins with a live
 * proxy. server() hands out the generated proxy; objectOf, revisionsOf and newestRevision build on
 * it in that order, turning a path into the wire object the calls take and reading back its
 * revisions.
 */
#pragma once

// The stand-in core server as any client meets it: every call made through the generated proxy
// of IComHubworks, the configuration file named on its command line.
#include "HubworksOnTheBus.h"

#include "hubworks/WireRecords.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"

#include <cstdint>
#include <memory>

namespace chxtest {

class HubworksProxyTest : public HubworksOnTheBus {
protected:
    using Hubworks = com::quarnel::Chronodex::IComHubworks_proxy;

    // `environment` as installHubworks takes it.
    explicit HubworksProxyTest(const std::vector<std::string>& environment = {})
    {
        installHubworks({"-Embedding", "-configfile", configFile.string()}, environment);
        EXPECT_EQ(platform::dbus::ComConnection::open(connection), platform::S_OK);
        const platform::dbus::ComClassTarget target{std::string(COM_CLASS_ComHubworks.busName), CLSID_ComHubworks,
                                                    IID_IComHubworks};
        EXPECT_EQ(platform::dbus::createComInstance(*connection, target, object), platform::S_OK);
    }

    Hubworks& server() { return object->proxy<Hubworks>(); }
    static hubworks::wire::Object objectOf(const std::filesystem::path& path)
    {
        return hubworks::wire::Object(path.string(), std::string(), hubworks::wire::Revision(0, 0, 1, "", "", "", ""));
    }
    std::vector<hubworks::wire::Revision> revisionsOf(const std::filesystem::path& path, std::int32_t count)
    {
        return std::get<0>(server().getRevisionInfo(objectOf(path), count));
    }
    std::int32_t newestRevision(const std::filesystem::path& path)
    {
        const auto revisions = revisionsOf(path, 1);
        // The first field of the newest revision the server returns, or 0 when it returns none for
        // the path.
        return revisions.empty() ? 0 : revisions.front().get<0>();
    }

    // Declared before object, so object, whose proxy uses this connection, is destroyed first.
    std::unique_ptr<platform::dbus::ComConnection> connection;
    std::unique_ptr<platform::dbus::ComObject> object;
};

} // namespace chxtest
