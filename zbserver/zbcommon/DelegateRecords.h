#pragma once

#include "proxies/IdlWire.h"
#include "zbcommon/ErrorData.h"
#include "zbcommon/IdlRecords.h"
#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

// How the delegates turn the records of a call into bus values and back, always through the
// record conversions: an [in] record is built with owned = false and released when the call is
// over (the Sent* objects live exactly that long); an [out] value arrives as the marshalling's
// CoTaskMemAlloc copy and is read with owned = true.

class SentJob {
public:
    explicit SentJob(const TrackingJob& job);
    ~SentJob();
    SentJob(const SentJob&) = delete;
    SentJob& operator=(const SentJob&) = delete;
    idlwire::TrackingJob wire() const { return idlwire::toWire(record_); }

private:
    tagIdlTrackingJob record_{};
};

class SentOptions {
public:
    explicit SentOptions(const TrackingOptions& options);
    ~SentOptions();
    SentOptions(const SentOptions&) = delete;
    SentOptions& operator=(const SentOptions&) = delete;
    idlwire::TrackingOptions wire() const { return idlwire::toWire(record_); }

private:
    tagIdlTrackingOptions record_{};
};

class SentTrackedObject {
public:
    explicit SentTrackedObject(const TrackedObjectRecord& object);
    ~SentTrackedObject();
    SentTrackedObject(const SentTrackedObject&) = delete;
    SentTrackedObject& operator=(const SentTrackedObject&) = delete;
    idlwire::TrackedObject wire() const { return idlwire::toWire(record_); }

private:
    tagIdlTrackedObject record_{};
};

TrackingJob receiveJob(const idlwire::TrackingJob& wire);
TrackingOptions receiveOptions(const idlwire::TrackingOptions& wire);
ErrorData receiveErrorData(const idlwire::ErrorData& wire);
TrackedObjectRecord receiveTrackedObject(const idlwire::TrackedObject& wire);
