#pragma once

class FSEvent;

// One stage of Watchpost's event road. A stage takes its own copy of every event it is given;
// `dispatcher` names the stage the event belongs to next (the NullDispatcher when none).
class IEventDispatcher {
public:
    virtual void registerForDispatching(const FSEvent& event, IEventDispatcher& dispatcher) = 0;
    virtual ~IEventDispatcher() = default;
};
