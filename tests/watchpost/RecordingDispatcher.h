#pragma once

#include <mutex>
#include <vector>

#include "watchpost/IEventDispatcher.h"
#include "zbcommon/FSEvent.h"

namespace chxtest {

// Stands in for the next stage: keeps a copy of every event registered with it, with the
// dispatcher it was registered with.
class RecordingDispatcher : public IEventDispatcher {
public:
    struct Registration {
        FSEvent event;
        IEventDispatcher* dispatcher;
    };

    void registerForDispatching(const FSEvent& event, IEventDispatcher& dispatcher) override
    {
        std::lock_guard lock(mutex);
        registrations.push_back(Registration{event, &dispatcher});
    }

    std::vector<Registration> taken() const
    {
        std::lock_guard lock(mutex);
        return registrations;
    }

    std::vector<FSEvent> events() const
    {
        std::vector<FSEvent> result;
        for (const Registration& registration : taken()) {
            result.push_back(registration.event);
        }
        return result;
    }

    std::size_t count() const
    {
        std::lock_guard lock(mutex);
        return registrations.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<Registration> registrations;
};

} // namespace chxtest
