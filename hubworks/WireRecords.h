#pragma once

#include "hubworks/CoreServer.h"
#include "hubworks/ItemHistory.h"

#include "proxies/IdlWire.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

#include <string>
#include <vector>

// The server's answers in their bus form. Every record goes through the common library's
// conversions (IdlConversions.h, IdlCodedLists.h) and the bus marshalling of the records
// (proxies/IdlWire.h), as a server of the original interface would fill its [out] records.
namespace hubworks::wire {

using Options = idlwire::TrackingOptions;
using Job = idlwire::TrackingJob;
using Error = idlwire::ErrorData;
using Revision = idlwire::RevisionInfo;
using Object = idlwire::TrackedObject;
using Tag = idlwire::Tag;

Options toWire(const TrackingOptions& options);
TrackingOptions fromWire(const Options& options);
Job toWire(const TrackingJob& job);
TrackingJob fromWire(const Job& job);
Error toWire(const ErrorResult& result);
// The path of an object a client sent.
std::wstring pathOf(const Object& object);

// A revision of the history. Each entry carries the changed path as both its local and its
// repository path, which are the same text in this server's layout. A path holding "<>" cannot
// travel in the coded entry list and is left out.
Revision toWire(const LogRevision& revision);
Object toWire(const ObjectAnswer& object);
std::vector<Revision> toWire(const std::vector<LogRevision>& revisions);
std::vector<Tag> toWire(const std::vector<TagRecord>& tags);
// The directory-tag string of the tags.
std::string directoryTags(const std::vector<TagRecord>& tags);

} // namespace hubworks::wire
