/*
 * Converts the records of delegate calls into bus values and back through the IDL record
 * conversions. Each Sent* object builds its IDL record with owned = false in its constructor and
 * frees that record's strings in its destructor, so the record stays valid while the wire() values
 * taken from it are used. Each receive function fills a zeroed IDL record from the wire value and
 * converts it with owned = true.
 */
#include "zbcommon/DelegateRecords.h"

#include "zbcommon/IdlConversions.h"

SentJob::SentJob(const TrackingJob& job) { toIdlTrackingJob(job, record_, false); }

SentJob::~SentJob()
{
    // The options are nested inside the job record, so their strings are released along with the
    // job's path.
    freeIdlTrackingJobPath(record_);
    freeIdlTrackingOptionsStrings(record_.options);
}

SentOptions::SentOptions(const TrackingOptions& options) { toIdlTrackingOptions(options, record_, false); }

SentOptions::~SentOptions() { freeIdlTrackingOptionsStrings(record_); }

SentTrackedObject::SentTrackedObject(const TrackedObjectRecord& object) { toIdlTrackedObject(object, record_, false); }

SentTrackedObject::~SentTrackedObject() { freeIdlTrackedObjectStrings(record_); }

TrackingJob receiveJob(const idlwire::TrackingJob& wire)
{
    tagIdlTrackingJob record{};
    idlwire::fromWire(wire, record);
    return fromIdlTrackingJob(record, true);
}

TrackingOptions receiveOptions(const idlwire::TrackingOptions& wire)
{
    tagIdlTrackingOptions record{};
    idlwire::fromWire(wire, record);
    return fromIdlTrackingOptions(record, true);
}

ErrorData receiveErrorData(const idlwire::ErrorData& wire)
{
    tagIdlErrorData record{};
    idlwire::fromWire(wire, record);
    return fromIdlErrorData(record, true);
}

TrackedObjectRecord receiveTrackedObject(const idlwire::TrackedObject& wire)
{
    tagIdlTrackedObject record{};
    idlwire::fromWire(wire, record);
    return fromIdlTrackedObject(record, true);
}
