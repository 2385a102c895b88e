#pragma once

#include "zbcommon/IdlRecords.h"

#include <sdbus-c++/Types.h>

#include <cstdint>
#include <string>
#include <vector>

// The bus form of the interface records (the marshalling that the proxy/stub libraries did):
// records become structs, wide strings UTF-8 strings (null as ""), counted arrays arrays.
//
// Client side: an [in] record goes out with toWire; an [out] struct comes back with fromWire,
// whose strings (and array) are CoTaskMemAlloc blocks that the fromIdl conversions release with
// owned = true.
// Server side: an [in] struct arrives with fromWire, the server reads it (owned = false), and the
// stub releases it with freeWireCopy; an [out] record the server filled (owned = true) goes out
// with toWire and is then released with freeWireCopy as well.
namespace idlwire {

using TrackingOptions = sdbus::Struct<std::uint8_t, std::uint8_t, std::uint8_t, std::int32_t, std::string>;
using TrackingJob = sdbus::Struct<std::int32_t, std::string, std::int16_t, std::int32_t, std::int32_t, TrackingOptions>;
using ErrorData = sdbus::Struct<std::string, std::int32_t>;
using FSEvent = sdbus::Struct<std::int16_t, std::string, std::string, std::int32_t, std::uint8_t, std::int32_t>;
using RevisionInfo = sdbus::Struct<std::int32_t, std::int64_t, std::int32_t, std::string, std::string, std::string, std::string>;
using TrackedObject = sdbus::Struct<std::string, std::string, RevisionInfo>;
using Tag = sdbus::Struct<std::int32_t, std::string>;

std::string toWire(const wchar_t* string);
// A CoTaskMemAlloc string.
wchar_t* fromWire(const std::string& string);

TrackingOptions toWire(const tagIdlTrackingOptions& record);
TrackingJob toWire(const tagIdlTrackingJob& record);
ErrorData toWire(const tagIdlErrorData& record);
FSEvent toWire(const tagIdlFSEvent& record);
RevisionInfo toWire(const tagIdlRevisionInfo& record);
TrackedObject toWire(const tagIdlTrackedObject& record);
Tag toWire(const tagIdlTag& record);

void fromWire(const TrackingOptions& wire, tagIdlTrackingOptions& record);
void fromWire(const TrackingJob& wire, tagIdlTrackingJob& record);
void fromWire(const ErrorData& wire, tagIdlErrorData& record);
void fromWire(const FSEvent& wire, tagIdlFSEvent& record);
void fromWire(const RevisionInfo& wire, tagIdlRevisionInfo& record);
void fromWire(const TrackedObject& wire, tagIdlTrackedObject& record);
void fromWire(const Tag& wire, tagIdlTag& record);

// Releases the CoTaskMemAlloc strings of a record (and nulls them).
void freeWireCopy(tagIdlTrackingOptions& record);
void freeWireCopy(tagIdlTrackingJob& record);
void freeWireCopy(tagIdlErrorData& record);
void freeWireCopy(tagIdlFSEvent& record);
void freeWireCopy(tagIdlRevisionInfo& record);
void freeWireCopy(tagIdlTrackedObject& record);
void freeWireCopy(tagIdlTag& record);

// Counted arrays: out to the bus, and back as a CoTaskMemAlloc array with its count.
template <typename Record>
auto toWireArray(const Record* array, long count)
{
    std::vector<decltype(toWire(*array))> wire;
    for (long i = 0; array && i < count; ++i)
        wire.push_back(toWire(array[i]));
    return wire;
}

template <typename Wire, typename Record>
void fromWireArray(const std::vector<Wire>& wire, Record*& array, long& count);

// Releases every element's strings and the array itself (the stub's copy or a sent answer).
template <typename Record>
void freeWireArray(Record*& array, long count);

} // namespace idlwire

#include "proxies/IdlWire.inl"
