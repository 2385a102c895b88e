/*
 * Converts between the interface records and the system's values under one ownership rule. With
 * owned, each string read from a record is released through fromIdlString and its field is then
 * set to null, and strings that are built come from CoTaskMemAlloc. Without owned, read strings
 * are left alone and built ones come from new[], for the freeIdl* helpers to release later.
 * Composite records nest these calls: a job converts its options, and a tracked object its
 * revision info. The array readers convert each element with owned true and then release the array
 * block, while lists travel as the coded texts of IdlCodedLists.h.
 */
#include "zbcommon/IdlConversions.h"

#include "platform/base/TaskMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Releases an owned string and forgets it, so that no path can release it twice.
void releaseOwned(wchar_t*& string, bool owned)
{
    if (owned) {
        platform::CoTaskMemFree(string);
        string = nullptr;
    }
}

// Pairs with toIdlString(text, false); nulling the field makes a repeated free of the same record
// a delete[] of null, which does nothing.
void releaseArrayString(wchar_t*& string)
{
    freeIdlString(string);
    string = nullptr;
}

} // namespace

std::wstring fromIdlString(wchar_t* string, bool owned)
{
    // The text is copied out before the release, so the returned value outlives the string; a null
    // string gives "".
    std::wstring text = string ? std::wstring(string) : std::wstring();
    if (owned)
        platform::CoTaskMemFree(string);
    return text;
}

wchar_t* toCoTaskMemString(const std::wstring& text)
{
    // Characters plus the terminator: a 3-character text takes 4 * sizeof(wchar_t) bytes, 16 where
    // wchar_t is 4 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* string = static_cast<wchar_t*>(platform::CoTaskMemAlloc(bytes));
    // Zero-filling leaves the last slot as the terminator once the text is copied in front of it.
    std::memset(string, 0, bytes);
    std::copy(text.begin(), text.end(), string);
    return string;
}

wchar_t* toIdlString(const std::wstring& text, bool owned)
{
    if (owned)
        return toCoTaskMemString(text);
    // The () value-initialises every element to zero, so the element after the copied text ends
    // the string.
    auto* string = new wchar_t[text.size() + 1]();
    std::copy(text.begin(), text.end(), string);
    return string;
}

void freeIdlString(wchar_t* string)
{
    delete[] string;
}

ErrorData fromIdlErrorData(tagIdlErrorData& record, bool owned)
{
    ErrorData errorData;
    errorData.code = record.errorCode;
    // fromIdlString releases the message when owned, so the field is nulled afterwards to leave no
    // freed pointer behind.
    errorData.message = fromIdlString(record.errorMsg, owned);
    if (owned)
        record.errorMsg = nullptr;
    return errorData;
}

void toIdlErrorData(const ErrorData& errorData, tagIdlErrorData& record)
{
    record.errorMsg = toIdlString(errorData.message, true);
    record.errorCode = errorData.code;
}

void toIdlTrackingOptions(const TrackingOptions& options, tagIdlTrackingOptions& record, bool owned)
{
    const FilterList& filters = options.getFilterList();
    record.trackHiddenFiles = 0;
    record.trackRecursively = filters.isTrackRecursively() ? 1 : 0;
    record.isFallbackInclude = filters.isFallbackInclude() ? 1 : 0;
    // The coded text uses the same allocator as the rest of the record; with owned false,
    // freeIdlTrackingOptionsStrings releases it with delete[].
    record.codedFilterList = encodeFilterList(filters.getFilters(), owned);
    record.filterListSize = 0;
}

TrackingOptions fromIdlTrackingOptions(tagIdlTrackingOptions& record, bool owned)
{
    TrackingOptions options;
    FilterList& filters = options.getFilterList();
    filters.setTrackRecursively(record.trackRecursively != 0);
    // A null list leaves the filters as the new TrackingOptions made them; decodeFilterList
    // releases the text when owned, hence the nulling.
    if (record.codedFilterList) {
        filters.setFilters(decodeFilterList(record.codedFilterList, owned));
        if (owned)
            record.codedFilterList = nullptr;
    }
    filters.setFallbackInclude(record.isFallbackInclude != 0);
    return options;
}

void toIdlTrackingJob(const TrackingJob& job, tagIdlTrackingJob& record, bool owned)
{
    record.id = job.getId();
    record.path = toIdlString(job.getPath().toString(), owned);
    // Checked in order of precedence: an inactive job is sent as PAUSED even when its recording is
    // also stopped.
    record.state = !job.isActive()             ? PAUSED
                   : job.isRecordingStopped()  ? RECORDING_STOPPED
                   : job.hasCheckoutLeftOut()  ? CHECKOUT_LEFT_OUT
                                               : ACTIVE;
    record.trackedSince = 0;
    record.lastTimeTracked = 0;
    toIdlTrackingOptions(job.getOptions(), record.options, owned);
}

TrackingJob fromIdlTrackingJob(tagIdlTrackingJob& record, bool owned)
{
    if (record.id == 0) {
        // The empty job: nothing is read, but everything received is released.
        releaseOwned(record.path, owned);
        releaseOwned(record.options.codedFilterList, owned);
        return TrackingJob();
    }
    TrackingJob job(record.id);
    if (record.path) {
        job.setPath(FileLocation(fromIdlString(record.path, owned)));
        if (owned)
            record.path = nullptr;
    }
    // Each known active state activates the job and then sets its flag; anything unmatched, PAUSED
    // or an unknown number such as 7, pauses it.
    if (record.state == RECORDING_STOPPED) {
        job.setActive();
        job.setRecordingStopped(true);
    } else if (record.state == CHECKOUT_LEFT_OUT) {
        job.setActive();
        job.setCheckoutLeftOut(true);
    } else if (record.state != ACTIVE) {
        job.setPaused();
    } else {
        job.setActive();
    }
    // The options are converted for every nonzero id, so their coded list is released when owned,
    // even when the path was null.
    job.setOptions(fromIdlTrackingOptions(record.options, owned));
    return job;
}

void fromIdlTrackingJobArray(tagIdlTrackingJob* array, long count, std::vector<TrackingJob>& list)
{
    // Each element is read with owned true, which releases its strings, and then the block itself
    // is released; a null array or a count of 0 or less adds nothing.
    for (long i = 0; array && i < count; ++i)
        list.push_back(fromIdlTrackingJob(array[i], true));
    platform::CoTaskMemFree(array);
}

void freeIdlTrackingJobPath(tagIdlTrackingJob& record)
{
    // Only the path is released; the builder also calls freeIdlTrackingOptionsStrings for
    // record.options.
    releaseArrayString(record.path);
}

void freeIdlTrackingOptionsStrings(tagIdlTrackingOptions& record)
{
    releaseArrayString(record.codedFilterList);
}

void toIdlTrackedObject(const TrackedObjectRecord& object, tagIdlTrackedObject& record, bool owned)
{
    record.path = toIdlString(object.getPath().toString(), owned);
    record.companionPath = toIdlString(object.getCompanionPath().toString(), owned);
    // The revision info uses the same owned choice, so freeIdlTrackedObjectStrings can release all
    // three parts together.
    toIdlRevisionInfo(object.getRevisionInfo(), record.revisionInfo, owned);
}

TrackedObjectRecord fromIdlTrackedObject(tagIdlTrackedObject& record, bool owned)
{
    // Both paths are read, and released when owned, before the empty check, so an empty record
    // still frees its companion path.
    const std::wstring path = fromIdlString(record.path, owned);
    const std::wstring companionPath = fromIdlString(record.companionPath, owned);
    if (owned) {
        record.path = nullptr;
        record.companionPath = nullptr;
    }
    if (path.empty()) {
        // The empty record: its revision texts are not read, but they are released.
        fromIdlRevisionInfo(record.revisionInfo, owned);
        return TrackedObjectRecord();
    }
    TrackedObjectRecord object(path, companionPath);
    object.setRevisionInfo(fromIdlRevisionInfo(record.revisionInfo, owned));
    return object;
}

void freeIdlTrackedObjectStrings(tagIdlTrackedObject& record)
{
    releaseArrayString(record.path);
    releaseArrayString(record.companionPath);
    freeIdlRevisionInfoStrings(record.revisionInfo);
}

void toIdlRevisionInfo(const RevisionInfo& info, tagIdlRevisionInfo& record, bool owned)
{
    record.revision = info.getRevision();
    record.date = info.getDate();
    record.status = info.getStatus();
    record.message = toIdlString(info.getMessage(), owned);
    record.infoText = toIdlString(info.getInfoText(), owned);
    record.codedEntryList = encodeRevisionEntries(info.getEntries(), owned);
    record.extraText = nullptr;
}

RevisionInfo fromIdlRevisionInfo(tagIdlRevisionInfo& record, bool owned)
{
    // The texts are read into locals for the constructor; the entry list is decoded afterwards,
    // and decodeRevisionEntries releases its text when owned.
    const std::wstring infoText = fromIdlString(record.infoText, owned);
    const std::wstring message = fromIdlString(record.message, owned);
    RevisionInfo info(infoText, message, record.revision, record.date, record.status);
    info.getEntries() = decodeRevisionEntries(record.codedEntryList, owned);
    if (owned) {
        // extraText is never read but is still released when owned; all four fields are then
        // nulled so the record holds no freed pointer.
        platform::CoTaskMemFree(record.extraText);
        record.infoText = record.message = record.extraText = record.codedEntryList = nullptr;
    }
    return info;
}

void freeIdlRevisionInfoStrings(tagIdlRevisionInfo& record)
{
    releaseArrayString(record.message);
    releaseArrayString(record.infoText);
    releaseArrayString(record.codedEntryList);
}

void fromIdlRevisionInfoArray(tagIdlRevisionInfo* array, long count, std::vector<RevisionInfo>& list)
{
    for (long i = 0; array && i < count; ++i)
        list.push_back(fromIdlRevisionInfo(array[i], true));
    platform::CoTaskMemFree(array);
}

RevisionTag fromIdlTag(tagIdlTag& record, bool owned)
{
    RevisionTag tag(record.revision, fromIdlString(record.name, owned));
    if (owned)
        record.name = nullptr;
    return tag;
}

void fromIdlTagArray(tagIdlTag* array, long count, std::vector<RevisionTag>& list)
{
    for (long i = 0; array && i < count; ++i)
        list.push_back(fromIdlTag(array[i], true));
    platform::CoTaskMemFree(array);
}

FSEvent convertIdlFSEvent(tagIdlFSEvent& record, bool owned)
{
    // Values within the enum's ends are cast unchanged, so FSEvent::EventType is taken with the
    // same numbers; 9 or -1 become UNDEFINED.
    const auto type = record.type >= IDL_FSEVENT_CHANGED && record.type <= IDL_FSEVENT_UNDEFINED
                          ? static_cast<FSEvent::EventType>(record.type)
                          : FSEvent::UNDEFINED;
    const std::wstring file = fromIdlString(record.file, owned);
    const std::wstring newFile = fromIdlString(record.newFile, owned);
    if (owned)
        record.file = record.newFile = nullptr;
    FSEvent::Timestamp timestamp;
    timestamp.seconds = static_cast<std::int64_t>(record.timestamp);
    return FSEvent(type, file, newFile, timestamp, record.serial, record.transformed != 0);
}
