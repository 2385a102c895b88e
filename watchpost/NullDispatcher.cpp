/*
 * One instance per process, against whose address isNull compares.
 */
#include "watchpost/NullDispatcher.h"

NullDispatcher& NullDispatcher::instance()
{
    static NullDispatcher theInstance;
    return theInstance;
}

void NullDispatcher::registerForDispatching(const FSEvent&, IEventDispatcher&) {}
