#pragma once

#include "platform/base/TaskMemory.h"

#include <new>

namespace idlwire {

template <typename Wire, typename Record>
void fromWireArray(const std::vector<Wire>& wire, Record*& array, long& count)
{
    count = static_cast<long>(wire.size());
    array = static_cast<Record*>(platform::CoTaskMemAlloc(sizeof(Record) * (wire.empty() ? 1 : wire.size())));
    for (std::size_t i = 0; i < wire.size(); ++i) {
        new (&array[i]) Record{};
        fromWire(wire[i], array[i]);
    }
}

template <typename Record>
void freeWireArray(Record*& array, long count)
{
    for (long i = 0; array && i < count; ++i)
        freeWireCopy(array[i]);
    platform::CoTaskMemFree(array);
    array = nullptr;
}

} // namespace idlwire
