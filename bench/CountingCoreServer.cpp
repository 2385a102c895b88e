// A core server stand-in that only counts what Watchpost reports, for bench/run.py to measure
// the real watchpost program end to end. It takes the core server's name on the session bus,
// serves its class factory and, on the core server's object, the four file notifications of
// IComHubworks (nothing else: Watchpost calls nothing else, and an unknown method gets the
// bus's own error). Each notification is answered at once and counted.
//
// Usage: chx_counting_core
// Prints "ready" once the name is owned. Then answers, one line per line on standard input:
//   "count"        -> "<created> <changed> <renamed> <deleted> <last>", where <last> is the
//                     CLOCK_MONOTONIC time of the last notification in nanoseconds (0 before any)
//   "owner <name>" -> "1" when <name> has an owner on the bus, else "0"
// Ends at the end of its input.
#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ClassObject.h"

#include <sdbus-c++/sdbus-c++.h>

#include <time.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>

namespace {

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Counts {
    std::atomic<std::int64_t> created{0}, changed{0}, renamed{0}, deleted{0}, last{0};

    void count(std::atomic<std::int64_t>& counter)
    {
        counter.fetch_add(1, std::memory_order_relaxed);
        last.store(monotonicNanoseconds(), std::memory_order_relaxed);
    }
};

void registerNotifications(sdbus::IObject& object, Counts& counts)
{
    const std::string interface(COM_CLASS_ComHubworks.interfaceName);
    object.registerMethod("notifyChanged").onInterface(interface).implementedAs([&counts](const std::string&) {
        counts.count(counts.changed);
    });
    object.registerMethod("notifyDeleted").onInterface(interface).implementedAs([&counts](const std::string&) {
        counts.count(counts.deleted);
    });
    object.registerMethod("notifyCreated")
        .onInterface(interface)
        .implementedAs([&counts](const std::string&, std::uint8_t) { counts.count(counts.created); });
    object.registerMethod("notifyRenamed")
        .onInterface(interface)
        .implementedAs([&counts](const std::string&, const std::string&) { counts.count(counts.renamed); });
    object.finishRegistration();
}

bool hasOwner(sdbus::IConnection& connection, const std::string& name)
{
    auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool owned = false;
    bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
    return owned;
}

} // namespace

int main()
{
    try {
        auto connection = sdbus::createSessionBusConnection();
        Counts counts;
        auto object = sdbus::createObject(*connection, std::string(COM_CLASS_ComHubworks.objectPath));
        registerNotifications(*object, counts);
        platform::dbus::ClassObject classObject(
            *connection, std::string(COM_CLASS_ComHubworks.busName),
            {CLSID_ComHubworks, IID_IComHubworks, std::string(COM_CLASS_ComHubworks.objectPath)},
            platform::dbus::ClassUse::MultipleUse);
        connection->enterEventLoopAsync();
        std::cout << "ready" << std::endl;

        for (std::string line; std::getline(std::cin, line);) {
            if (line == "count") {
                std::cout << counts.created.load() << ' ' << counts.changed.load() << ' ' << counts.renamed.load()
                          << ' ' << counts.deleted.load() << ' ' << counts.last.load() << std::endl;
            } else if (line.rfind("owner ", 0) == 0) {
                std::cout << (hasOwner(*connection, line.substr(6)) ? 1 : 0) << std::endl;
            } else {
                std::cout << "unknown request" << std::endl;
            }
        }
        connection->leaveEventLoop();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "chx_counting_core: " << error.what() << std::endl;
        return 1;
    }
}
