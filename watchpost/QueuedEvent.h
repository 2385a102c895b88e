#pragma once

#include "zbcommon/FSEvent.h"
#include "watchpost/IEventDispatcher.h"

// One held event of a chunk dispatcher: the stage's own copy and the stage it goes to next.
struct QueuedEvent {
    FSEvent event;
    IEventDispatcher* dispatcher; // not owned
};
