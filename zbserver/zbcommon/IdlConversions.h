#pragma once

#include "zbcommon/ErrorData.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/IdlRecords.h"
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/RevisionTag.h"
#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

#include <string>
#include <vector>

// Conversions between the interface records (IdlRecords.h) and the system's values. `owned`:
// - record to value: true for a record received from an [out] argument, whose strings are
//   released with CoTaskMemFree once read (all of them, also when the rest is ignored); false for
//   an [in] record a server received, whose strings are left alone. Counted arrays received are
//   released after their elements.
// - value to record: true allocates strings with CoTaskMemAlloc (a record a server returns);
//   false with new[], and the builder releases them after the call with the freeIdl* functions.

// The text, or "" for null; with `owned` the string is released.
std::wstring fromIdlString(wchar_t* string, bool owned);
// A zero-filled CoTaskMemAlloc block of length + 1 characters holding the text.
wchar_t* toCoTaskMemString(const std::wstring& text);
// toCoTaskMemString when `owned`, else a new[] array of length + 1 characters.
wchar_t* toIdlString(const std::wstring& text, bool owned);
// Releases a string of toIdlString(text, false).
void freeIdlString(wchar_t* string);

ErrorData fromIdlErrorData(tagIdlErrorData& record, bool owned);
// Always owned: a server returns it.
void toIdlErrorData(const ErrorData& errorData, tagIdlErrorData& record);

// Sends the user rules only (never the system rules), trackHiddenFiles 0 and filterListSize 0.
void toIdlTrackingOptions(const TrackingOptions& options, tagIdlTrackingOptions& record, bool owned);
TrackingOptions fromIdlTrackingOptions(tagIdlTrackingOptions& record, bool owned);
void toIdlTrackingJob(const TrackingJob& job, tagIdlTrackingJob& record, bool owned);
// A record with id 0 is the empty job.
TrackingJob fromIdlTrackingJob(tagIdlTrackingJob& record, bool owned);
void fromIdlTrackingJobArray(tagIdlTrackingJob* array, long count, std::vector<TrackingJob>& list);
void freeIdlTrackingJobPath(tagIdlTrackingJob& record);
void freeIdlTrackingOptionsStrings(tagIdlTrackingOptions& record);

// The record's valid flag is not sent.
void toIdlTrackedObject(const TrackedObjectRecord& object, tagIdlTrackedObject& record, bool owned);
// A null or empty path is the empty (invalid) record.
TrackedObjectRecord fromIdlTrackedObject(tagIdlTrackedObject& record, bool owned);
void freeIdlTrackedObjectStrings(tagIdlTrackedObject& record);
void toIdlRevisionInfo(const RevisionInfo& info, tagIdlRevisionInfo& record, bool owned);
RevisionInfo fromIdlRevisionInfo(tagIdlRevisionInfo& record, bool owned);
void freeIdlRevisionInfoStrings(tagIdlRevisionInfo& record);
void fromIdlRevisionInfoArray(tagIdlRevisionInfo* array, long count, std::vector<RevisionInfo>& list);

RevisionTag fromIdlTag(tagIdlTag& record, bool owned);
void fromIdlTagArray(tagIdlTag* array, long count, std::vector<RevisionTag>& list);

// Any type outside 0-4 becomes UNDEFINED; the time stamp's seconds are sign-extended.
FSEvent convertIdlFSEvent(tagIdlFSEvent& record, bool owned);
