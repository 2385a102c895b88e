/*
 * Converts the interface records between their in-process form, where text is wide strings in
 * CoTaskMemAlloc blocks, and the sdbus structs sent on the bus, where text is UTF-8. toWire only
 * reads a record and builds copies. fromWire fills a record with freshly allocated strings, and
 * freeWireCopy releases exactly those strings, descending into nested records as fromWire does.
 */
#include "proxies/IdlWire.h"

#include "platform/base/TaskMemory.h"
#include "platform/base/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace idlwire {

namespace {

// Nulls the pointer after freeing, so a record released once keeps no dangling string.
void release(wchar_t*& string)
{
    platform::CoTaskMemFree(string);
    string = nullptr;
}

} // namespace

std::string toWire(const wchar_t* string)
{
    // A null string goes out as "", so the receiver cannot tell null from empty: fromWire turns
    // both into an allocated empty string.
    return string ? platform::toUtf8(string) : std::string();
}

wchar_t* fromWire(const std::string& string)
{
    const std::wstring text = platform::fromUtf8(string);
    // One extra wchar_t holds the terminator: "ab" has two characters and takes 3 *
    // sizeof(wchar_t) bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(platform::CoTaskMemAlloc(bytes));
    // Zeroing the whole block writes the terminator, since std::copy below fills only the text's
    // characters.
    std::memset(copy, 0, bytes);
    std::copy(text.begin(), text.end(), copy);
    return copy;
}

TrackingOptions toWire(const tagIdlTrackingOptions& record)
{
    // The argument order fixes each field's position in the struct. The get<N> indices in the
    // matching fromWire and the alias in IdlWire.h must follow the same order. Each flag travels
    // as one unsigned byte.
    return TrackingOptions(static_cast<std::uint8_t>(record.trackHiddenFiles), static_cast<std::uint8_t>(record.trackRecursively),
                           static_cast<std::uint8_t>(record.isFallbackInclude), record.filterListSize,
                           toWire(record.codedFilterList));
}

TrackingJob toWire(const tagIdlTrackingJob& record)
{
    // The state enum travels as a 16-bit integer and is cast back to tagIdlJobState on arrival.
    return TrackingJob(record.id, toWire(record.path), static_cast<std::int16_t>(record.state), record.trackedSince,
                       record.lastTimeTracked, toWire(record.options));
}

ErrorData toWire(const tagIdlErrorData& record)
{
    return ErrorData(toWire(record.errorMsg), record.errorCode);
}

FSEvent toWire(const tagIdlFSEvent& record)
{
    return FSEvent(static_cast<std::int16_t>(record.type), toWire(record.file), toWire(record.newFile), record.timestamp,
                   static_cast<std::uint8_t>(record.transformed), record.serial);
}

RevisionInfo toWire(const tagIdlRevisionInfo& record)
{
    return RevisionInfo(record.revision, record.date, record.status, toWire(record.infoText), toWire(record.message),
                        toWire(record.extraText), toWire(record.codedEntryList));
}

TrackedObject toWire(const tagIdlTrackedObject& record)
{
    return TrackedObject(toWire(record.path), toWire(record.companionPath), toWire(record.revisionInfo));
}

Tag toWire(const tagIdlTag& record)
{
    return Tag(record.revision, toWire(record.name));
}

void fromWire(const TrackingOptions& wire, tagIdlTrackingOptions& record)
{
    // Each flag comes back as whatever byte value was sent, not normalised to 0 or 1.
    record.trackHiddenFiles = static_cast<char>(wire.get<0>());
    record.trackRecursively = static_cast<char>(wire.get<1>());
    record.isFallbackInclude = static_cast<char>(wire.get<2>());
    record.filterListSize = wire.get<3>();
    record.codedFilterList = fromWire(wire.get<4>());
}

void fromWire(const TrackingJob& wire, tagIdlTrackingJob& record)
{
    record.id = wire.get<0>();
    // Assigns over the record's string pointers without releasing what they held, so the record
    // must own no strings on entry.
    record.path = fromWire(wire.get<1>());
    record.state = static_cast<tagIdlJobState>(wire.get<2>());
    record.trackedSince = wire.get<3>();
    record.lastTimeTracked = wire.get<4>();
    fromWire(wire.get<5>(), record.options);
}

void fromWire(const ErrorData& wire, tagIdlErrorData& record)
{
    record.errorMsg = fromWire(wire.get<0>());
    record.errorCode = wire.get<1>();
}

void fromWire(const FSEvent& wire, tagIdlFSEvent& record)
{
    record.type = static_cast<tagIdlEventType>(wire.get<0>());
    record.file = fromWire(wire.get<1>());
    record.newFile = fromWire(wire.get<2>());
    record.timestamp = wire.get<3>();
    record.transformed = static_cast<char>(wire.get<4>());
    record.serial = wire.get<5>();
}

void fromWire(const RevisionInfo& wire, tagIdlRevisionInfo& record)
{
    record.revision = wire.get<0>();
    record.date = wire.get<1>();
    record.status = wire.get<2>();
    record.infoText = fromWire(wire.get<3>());
    record.message = fromWire(wire.get<4>());
    record.extraText = fromWire(wire.get<5>());
    record.codedEntryList = fromWire(wire.get<6>());
}

void fromWire(const TrackedObject& wire, tagIdlTrackedObject& record)
{
    record.path = fromWire(wire.get<0>());
    record.companionPath = fromWire(wire.get<1>());
    // The nested revision info is filled in place by its own overload, so freeWireCopy on the
    // object must release it as well.
    fromWire(wire.get<2>(), record.revisionInfo);
}

void fromWire(const Tag& wire, tagIdlTag& record)
{
    record.revision = wire.get<0>();
    record.name = fromWire(wire.get<1>());
}

void freeWireCopy(tagIdlTrackingOptions& record)
{
    release(record.codedFilterList);
}

void freeWireCopy(tagIdlTrackingJob& record)
{
    release(record.path);
    freeWireCopy(record.options);
}

void freeWireCopy(tagIdlErrorData& record)
{
    release(record.errorMsg);
}

void freeWireCopy(tagIdlFSEvent& record)
{
    release(record.file);
    release(record.newFile);
}

void freeWireCopy(tagIdlRevisionInfo& record)
{
    release(record.infoText);
    release(record.message);
    release(record.extraText);
    release(record.codedEntryList);
}

void freeWireCopy(tagIdlTrackedObject& record)
{
    release(record.path);
    release(record.companionPath);
    freeWireCopy(record.revisionInfo);
}

void freeWireCopy(tagIdlTag& record)
{
    release(record.name);
}

} // namespace idlwire
