/*
 * Converts the server's model values to and from their bus records. marshalled value-initialises
 * an IDL record, lets a conversion from the common library fill it, marshals it with
 * idlwire::toWire and releases the record's owned copies. unmarshalled reverses this through
 * idlwire::fromWire. Log revisions first pass through toRevisionInfo, which widens UTF-8 text and
 * drops changed paths that isCodableText rejects. Tag records are filled directly, and
 * directoryTags groups tag paths by revision and encodes them into one UTF-8 string.
 */
#include "hubworks/WireRecords.h"

#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/IdlConversions.h"
#include "zbcommon/StringUtil.h"

namespace hubworks::wire {

namespace {

// Stored text is UTF-8; the IDL conversions work on wide strings.
std::wstring wideRecordText(const std::string& text) { return StringUtil::convertFromUTF8(text); }

// Builds the record the way a server fills an [out] record (owned strings), marshals it and
// releases the record.
template <typename Record, typename Fill>
auto marshalled(Fill fill)
{
    // Value-initialised, so any field the fill leaves alone is zero or null when freeWireCopy
    // releases the record.
    Record record{};
    fill(record);
    auto result = idlwire::toWire(record);
    // The record is released once toWire has read it and is not used again.
    idlwire::freeWireCopy(record);
    return result;
}

// Reads a marshalled record into its model value; the record's copies are released again.
template <typename Record, typename Wire, typename Convert>
auto unmarshalled(const Wire& wire, Convert convert)
{
    // fromWire writes copies into the record, which are released after `convert` has built the
    // model value from them.
    Record record{};
    idlwire::fromWire(wire, record);
    auto value = convert(record);
    idlwire::freeWireCopy(record);
    return value;
}

RevisionInfo toRevisionInfo(const LogRevision& revision)
{
    RevisionInfo info(wideRecordText(revision.author), wideRecordText(revision.message), static_cast<int>(revision.revision),
                      revision.date, 0);
    for (const ChangedPath& change : revision.changes) {
        const std::wstring path = wideRecordText(change.path);
        const std::wstring copyFrom = wideRecordText(change.copyFromPath);
        // The whole change is dropped when either its path or its copy source fails isCodableText.
        if (!isCodableText(path) || !isCodableText(copyFrom))
            continue;
        const FileLocation location(path);
        // The same location serves as both the local and the repository path.
        RevisionEntry entry(location, location, change.action);
        // A copy source is recorded only for a positive revision; zero or less means the change is
        // not a copy.
        if (change.copyFromRevision > 0)
            entry.setCopyFrom(FileLocation(copyFrom), static_cast<int>(change.copyFromRevision));
        info.getEntries().push_back(entry);
    }
    return info;
}

} // namespace

Options toWire(const TrackingOptions& options)
{
    return marshalled<tagIdlTrackingOptions>(
        [&](tagIdlTrackingOptions& record) { toIdlTrackingOptions(options, record, true); });
}

TrackingOptions fromWire(const Options& wire)
{
    return unmarshalled<tagIdlTrackingOptions>(
        wire, [](tagIdlTrackingOptions& record) { return fromIdlTrackingOptions(record, false); });
}

Job toWire(const TrackingJob& job)
{
    return marshalled<tagIdlTrackingJob>([&](tagIdlTrackingJob& record) { toIdlTrackingJob(job, record, true); });
}

TrackingJob fromWire(const Job& wire)
{
    return unmarshalled<tagIdlTrackingJob>(
        wire, [](tagIdlTrackingJob& record) { return fromIdlTrackingJob(record, false); });
}

Error toWire(const ErrorResult& result)
{
    return marshalled<tagIdlErrorData>(
        [&](tagIdlErrorData& record) { toIdlErrorData(ErrorData(result.code, result.message), record); });
}

std::wstring pathOf(const Object& object)
{
    // The object's path is the record's first field, widened from UTF-8.
    return wideRecordText(object.get<0>());
}

Revision toWire(const LogRevision& revision)
{
    const RevisionInfo info = toRevisionInfo(revision);
    return marshalled<tagIdlRevisionInfo>(
        [&](tagIdlRevisionInfo& record) { toIdlRevisionInfo(info, record, true); });
}

Object toWire(const ObjectAnswer& object)
{
    TrackedObjectRecord value(object.path, object.companionPath);
    // Revision info is attached only when the answer carries a newest revision.
    if (object.newest)
        value.setRevisionInfo(toRevisionInfo(*object.newest));
    return marshalled<tagIdlTrackedObject>(
        [&](tagIdlTrackedObject& record) { toIdlTrackedObject(value, record, true); });
}

std::vector<Revision> toWire(const std::vector<LogRevision>& revisions)
{
    std::vector<Revision> result;
    // Each revision yields exactly one record, so the size is known in advance.
    result.reserve(revisions.size());
    for (const LogRevision& revision : revisions)
        result.push_back(toWire(revision));
    return result;
}

std::vector<Tag> toWire(const std::vector<TagRecord>& tags)
{
    std::vector<Tag> result;
    for (const TagRecord& tag : tags) {
        result.push_back(marshalled<tagIdlTag>([&](tagIdlTag& record) {
            record.revision = static_cast<std::int32_t>(tag.revision);
            // The name is stored as an owned string, the way marshalled expects a filled record to
            // hold its strings.
            record.name = toCoTaskMemString(wideRecordText(tag.name));
        }));
    }
    return result;
}

std::string directoryTags(const std::vector<TagRecord>& tags)
{
    DirectoryTagMap map;
    for (const TagRecord& tag : tags) {
        const std::wstring name = wideRecordText(tag.name);
        if (!isCodableText(name))
            continue;
        // operator[] creates the revision's group even when none of the tag's paths can be coded.
        auto& group = map[static_cast<int>(tag.revision)];
        for (const std::string& path : tag.paths)
            if (isCodableText(wideRecordText(path)))
                group.emplace(FileLocation(wideRecordText(path)), std::make_pair(static_cast<int>(tag.revision), name));
    }
    // Groups left empty because every path was rejected are dropped before encoding. For example,
    // a tag at revision 7 whose paths all fail isCodableText leaves no entry for 7.
    std::erase_if(map, [](const auto& group) { return group.second.empty(); });
    return StringUtil::convertToUTF8(encodeDirectoryTags(map));
}

} // namespace hubworks::wire
