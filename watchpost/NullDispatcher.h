#pragma once

#include "watchpost/IEventDispatcher.h"

// Stands for "no target": events that no tracking job holds are registered with it and vanish.
class NullDispatcher : public IEventDispatcher {
public:
    static NullDispatcher& instance();

    void registerForDispatching(const FSEvent& event, IEventDispatcher& dispatcher) override;

    static bool isNull(const IEventDispatcher& dispatcher) { return &dispatcher == &instance(); }

private:
    NullDispatcher() = default;
};
