#pragma once

#include "hubworks/CoreServer.h"
#include "hubworks/ItemHistory.h"

#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

#include <sdbus-c++/Types.h>

#include <cstdint>
#include <string>
#include <vector>

// The interface records as they travel on the bus, and the server's conversions of them.
namespace hubworks::wire {

using Options = sdbus::Struct<std::uint8_t, std::uint8_t, std::uint8_t, std::int32_t, std::string>;
using Job = sdbus::Struct<std::int32_t, std::string, std::int16_t, std::int32_t, std::int32_t, Options>;
using Error = sdbus::Struct<std::string, std::int32_t>;
using Revision = sdbus::Struct<std::int32_t, std::int64_t, std::int32_t, std::string, std::string, std::string, std::string>;
using Object = sdbus::Struct<std::string, std::string, Revision>;
using Tag = sdbus::Struct<std::int32_t, std::string>;

Options toWire(const TrackingOptions& options);
TrackingOptions fromWire(const Options& options);
Job toWire(const TrackingJob& job);
TrackingJob fromWire(const Job& job);
Error toWire(const ErrorResult& result);

// A revision of the history: the coded entry list carries each changed path twice, as the
// local path and as the repository path, which are the same text in this server's layout.
Revision toWire(const LogRevision& revision);
Revision emptyRevision();
Object toWire(const ObjectAnswer& object);
std::vector<Revision> toWire(const std::vector<LogRevision>& revisions);
std::vector<Tag> toWire(const std::vector<TagRecord>& tags);
// The directory-tag string: "revision<>path<>tag[<>path<>tag...]" groups joined by "<<>>".
std::string directoryTags(const std::vector<TagRecord>& tags);

// The coded filter list of the user rules: "kind<>pattern<>I|E" records joined by "<>".
std::string encodeFilterList(const TrackingOptions& options);
void decodeFilterList(const std::string& text, TrackingOptions& options);
std::string encodeRevisionEntries(const std::vector<ChangedPath>& changes);

} // namespace hubworks::wire
