/*
 * Forwards every job operation to the core server's Hubworks interface over the bus and converts
 * the wire answers back into local types. Each server call keeps the same order: take the
 * interface from getComInterface, run exactly one proxy call inside p->call so its outcome comes
 * back as an HRESULT, hand that HRESULT to throwIfCallFailed with the method's log source and
 * exception text, and only then read and convert what the lambda captured. Outgoing jobs and
 * options are wrapped in SentJob or SentOptions only for the length of the call.
 */
#include "zbcommon/TrackingJobManagerDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "proxies/IdlWire.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/DelegateRecords.h"
#include "zbcommon/IdlConversions.h"

namespace {

using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// Pairs a method's log source and exception text with Debug level; every call in this file uses it
// except restoreTrackingJob, which builds its own texts at Error level.
DelegateCallTexts jobManagerCallTexts(const wchar_t* source, const char* exceptionText)
{
    return {source, exceptionText, CallFailureLevel::Debug};
}

} // namespace

// Overrides that identify the Hubworks class and interface to AbstractComDelegate; getName gives
// the delegate's fixed name.
platform::Guid TrackingJobManagerDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid TrackingJobManagerDelegate::getIid() const { return IID_IComHubworks; }
std::wstring TrackingJobManagerDelegate::getName() const { return L"TrackingJobManagerDelegate"; }

// Looks the job up by path: the path goes out as bus text through toBusText, and the wire record
// comes back as a TrackingJob through receiveJob.
TrackingJob TrackingJobManagerDelegate::getTrackingJob(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::TrackingJob job;
    // The lambda captures job by reference, so the answer is written during p->call and read only
    // after throwIfCallFailed has seen the HRESULT.
    const auto hr = p->call([&] { job = p->proxy<HubworksProxy>().getTrackingJobByPath(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getTrackingJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::getTrackingJob()"));
    return receiveJob(job);
}

// Same steps as the path overload, keyed by the server's job id; both overloads share one log
// source and exception text.
TrackingJob TrackingJobManagerDelegate::getTrackingJob(int jobId)
{
    auto* p = getComInterface();
    idlwire::TrackingJob job;
    const auto hr = p->call([&] { job = p->proxy<HubworksProxy>().getTrackingJob(jobId); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getTrackingJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::getTrackingJob()"));
    return receiveJob(job);
}

// Same steps as the path lookup, but through the server's getTrackingForJob call instead of
// getTrackingJobByPath.
TrackingJob TrackingJobManagerDelegate::getTrackingForJob(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::TrackingJob job;
    const auto hr = p->call([&] { job = p->proxy<HubworksProxy>().getTrackingForJob(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getTrackingForJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::getTrackingForJob()"));
    return receiveJob(job);
}

// Converts in two stages: fromWireArray turns the wire vector into a tagIdlTrackingJob array and a
// count, then fromIdlTrackingJobArray fills list from that array. The return value is that count
// rather than list.size().
int TrackingJobManagerDelegate::getAllTrackingJobs(std::vector<TrackingJob>& list)
{
    auto* p = getComInterface();
    std::vector<idlwire::TrackingJob> jobs;
    const auto hr = p->call([&] { jobs = p->proxy<HubworksProxy>().getAllTrackingJobs(); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getAllTrackingJobs()",
                                        "Failed make COM call TrackingJobManagerDelegate::getAllTrackingJobs"));
    // Both start empty so that fromWireArray alone sets them from the wire vector.
    tagIdlTrackingJob* array = nullptr;
    long count = 0;
    idlwire::fromWireArray(jobs, array, count);
    fromIdlTrackingJobArray(array, count, list);
    return static_cast<int>(count);
}

// The server answers with a tuple: the new job id first, the error record second; newJobId is set
// only after the HRESULT check.
ErrorData TrackingJobManagerDelegate::createTrackingJob(const FileLocation& folder, const TrackingOptions& options,
                                                      int& newJobId)
{
    auto* p = getComInterface();
    std::tuple<std::int32_t, idlwire::ErrorData> result;
    // hr is declared outside the block so it outlives sent, which is destroyed as soon as the call
    // returns and before the HRESULT is checked.
    platform::HRESULT hr;
    {
        SentOptions sent(options);
        hr = p->call([&] { result = p->proxy<HubworksProxy>().createTrackingJob(toBusText(folder.toString()), sent.wire()); });
    }
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::createTrackingJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::createTrackingJob"));
    newJobId = std::get<0>(result);
    return receiveErrorData(std::get<1>(result));
}

// Makes two server calls in a row, first getDefaultTrackingOptions and then createTrackingJob;
// both go through virtual dispatch, so a subclass override of either is used here too.
ErrorData TrackingJobManagerDelegate::createTrackingJobWithDefaults(const FileLocation& folder, int& newJobId)
{
    const TrackingOptions options = getDefaultTrackingOptions();
    return createTrackingJob(folder, options, newJobId);
}

// Asks whether a job could be created for path; the answer is only the server's error record,
// converted by receiveErrorData.
ErrorData TrackingJobManagerDelegate::createTrackingJobPossible(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    const auto hr = p->call([&] { error = p->proxy<HubworksProxy>().createTrackingJobPossible(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::createTrackingJobPossible()",
                                        "Failed make COM call TrackingJobManagerDelegate::createTrackingJobPossible"));
    return receiveErrorData(error);
}

// The server answers with plain bus text; fromBusText turns it back and a FileLocation is built
// from the result.
FileLocation TrackingJobManagerDelegate::getLeftOutCheckout(const FileLocation& path)
{
    auto* p = getComInterface();
    std::string checkout;
    const auto hr = p->call([&] { checkout = p->proxy<HubworksProxy>().getLeftOutCheckout(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getLeftOutCheckout()",
                                        "Failed make COM call TrackingJobManagerDelegate::getLeftOutCheckout"));
    return FileLocation(fromBusText(checkout));
}

// Sends the whole job, wrapped in SentJob, rather than the options alone, so the server gets the
// options together with the job they belong to; sent is released before the HRESULT check.
ErrorData TrackingJobManagerDelegate::setTrackingOptions(const TrackingJob& job)
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    platform::HRESULT hr;
    {
        SentJob sent(job);
        hr = p->call([&] { error = p->proxy<HubworksProxy>().setTrackingOptions(sent.wire()); });
    }
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::setTrackingOptions()",
                                        "Failed make COM call TrackingJobManagerDelegate::setTrackingOptions"));
    return receiveErrorData(error);
}

// The call has no answer beyond its HRESULT, so the check is the only sign of trouble.
void TrackingJobManagerDelegate::setDefaultTrackingOptions(const TrackingOptions& options)
{
    auto* p = getComInterface();
    platform::HRESULT hr;
    {
        SentOptions sent(options);
        hr = p->call([&] { p->proxy<HubworksProxy>().setDefaultTrackingOptions(sent.wire()); });
    }
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::setDefaultTrackingOptions()",
                                        "Failed make COM call TrackingJobManagerDelegate::setDefaultTrackingOptions"));
}

// receiveOptions turns the wire options into a TrackingOptions value for the caller.
TrackingOptions TrackingJobManagerDelegate::getDefaultTrackingOptions()
{
    auto* p = getComInterface();
    idlwire::TrackingOptions options;
    const auto hr = p->call([&] { options = p->proxy<HubworksProxy>().getDefaultTrackingOptions(); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getDefaultTrackingOptions()",
                                        "Failed make COM call TrackingJobManagerDelegate::getDefaultTrackingOptions"));
    return receiveOptions(options);
}

// Works on a single path rather than a job: the server answers only with an error record.
ErrorData TrackingJobManagerDelegate::excludeFromTracking(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    const auto hr = p->call([&] { error = p->proxy<HubworksProxy>().excludeFromTracking(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::excludeFromTracking()",
                                        "Failed make COM call TrackingJobManagerDelegate::excludeFromTracking"));
    return receiveErrorData(error);
}

// Mirror of excludeFromTracking, through the server's includeToTracking call.
ErrorData TrackingJobManagerDelegate::includeToTracking(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    const auto hr = p->call([&] { error = p->proxy<HubworksProxy>().includeToTracking(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::includeToTracking()",
                                        "Failed make COM call TrackingJobManagerDelegate::includeToTracking"));
    return receiveErrorData(error);
}

// Pause and resume calls return nothing; the HRESULT check is their only way to report failure.
void TrackingJobManagerDelegate::pauseTrackingJob(int jobId)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().pauseTrackingJob(jobId); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::pauseTrackingJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::pauseTrackingJob()"));
}

// Acts on all jobs in one server call rather than looping over ids here.
void TrackingJobManagerDelegate::pauseAllTrackingJobs()
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().pauseAllTrackingJobs(); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::pauseAllTrackingJobs()",
                                        "Failed make COM call TrackingJobManagerDelegate::pauseAllTrackingJobs()"));
}

void TrackingJobManagerDelegate::resumeTrackingJob(int jobId)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().resumeTrackingJob(jobId); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::resumeTrackingJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::resumeTrackingJob()"));
}

void TrackingJobManagerDelegate::resumeAllTrackingJobs()
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().resumeAllTrackingJobs(); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::resumeAllTrackingJobs()",
                                        "Failed make COM call TrackingJobManagerDelegate::resumeAllTrackingJobs()"));
}

// The answer tuple holds a byte flag and an error record. The record is converted and stored only
// when why is not null, on either outcome; the flag maps to bool by != 0, so 1 or 2 give true and
// 0 gives false.
bool TrackingJobManagerDelegate::stopDeleteTrackingJob(int jobId, ErrorData* why)
{
    auto* p = getComInterface();
    std::tuple<std::uint8_t, idlwire::ErrorData> answer;
    const auto hr = p->call([&] { answer = p->proxy<HubworksProxy>().stopDeleteTrackingJob(jobId); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::stopDeleteTrackingJob()",
                                        "Failed make COM call TrackingJobManagerDelegate::stopDeleteTrackingJob()"));
    if (why)
        *why = receiveErrorData(std::get<1>(answer));
    return std::get<0>(answer) != 0;
}

// Unlike the other calls this logs a failed HRESULT at Error level and builds its texts inline.
// The server answers only a byte, read as in stopDeleteTrackingJob: any nonzero value means true.
bool TrackingJobManagerDelegate::restoreTrackingJob(const TrackingJob& job)
{
    auto* p = getComInterface();
    std::uint8_t succeeded = 0;
    platform::HRESULT hr;
    {
        SentJob sent(job);
        hr = p->call([&] { succeeded = p->proxy<HubworksProxy>().restoreTrackingJob(sent.wire()); });
    }
    throwIfCallFailed(logger, hr,
                      {L"TrackingJobManagerDelegate::restoreTrackingJob()",
                       "Failed COM call TrackingJobManagerDelegate::restoreTrackingJob()", CallFailureLevel::Error});
    return succeeded != 0;
}

// first gets element 0 and second element 1 of the server's answer tuple.
void TrackingJobManagerDelegate::getNumberTrackingJobs(int& first, int& second)
{
    auto* p = getComInterface();
    std::tuple<std::int32_t, std::int32_t> counts;
    const auto hr = p->call([&] { counts = p->proxy<HubworksProxy>().getNumberTrackingJobs(); });
    throwIfCallFailed(logger, hr, jobManagerCallTexts(L"TrackingJobManagerDelegate::getNumberTrackingJobs()",
                                        "Failed make COM call TrackingJobManagerDelegate::getNumberTrackingJobs"));
    first = std::get<0>(counts);
    second = std::get<1>(counts);
}
