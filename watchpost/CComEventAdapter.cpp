/*
 * Serves the D-Bus adaptor object by forwarding calls to the EventAdapterManager. Each method
 * except getWatchStops first logs its entry and reports the caller to the optional onCall_ hook.
 * Boolean results go back over the wire as the bytes 1 or 0. Jobs arrive as sdbus structs and pass
 * through the IDL record form to become TrackingJob values. The adaptor is registered in the
 * constructor and unregistered in the destructor, so it answers calls only while the object lives.
 */
#include "watchpost/CComEventAdapter.h"

#include "interfaces/ComIdentifiers.h"
#include "proxies/IdlWire.h"
#include "watchpost/EventAdapterManager.h"
#include "watchpost/NoticedWatchConditions.h"
#include "zbcommon/IdlConversions.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RecordingNotices.h"
#include "zbcommon/StringUtil.h"

#include <thread>

namespace {

// Converts in two steps: the wire struct fills a zeroed IDL record, which fromIdlTrackingJob (with
// false) turns into a TrackingJob. The record's wire copies are freed only after the job has been
// built from them.
TrackingJob jobFromWire(const CComEventAdapter::WireJob& wire)
{
    tagIdlTrackingJob record{};
    idlwire::fromWire(wire, record);
    TrackingJob job = fromIdlTrackingJob(record, false);
    idlwire::freeWireCopy(record);
    return job;
}

} // namespace

CComEventAdapter::CComEventAdapter(sdbus::IConnection& connection, EventAdapterManager& manager, Logger* logger,
                                   std::function<void()> endServerLoop, std::chrono::milliseconds quitWait)
    : AdaptorInterfaces(connection, std::string(COM_CLASS_ComEventAdapter.objectPath))
    , manager_(manager)
    , logger_(logger)
    , endServerLoop_(std::move(endServerLoop))
    , quitWait_(quitWait)
{
    registerAdaptor();
}

CComEventAdapter::~CComEventAdapter()
{
    unregisterAdaptor();
}

void CComEventAdapter::entering(const wchar_t* source)
{
    logger_->debug(L"Entering", source);
    // The sender is looked up only when a hook is set and a message is being processed; a call
    // made outside message dispatch reports no caller.
    if (onCall_)
        if (const auto* message = getObject().getCurrentlyProcessedMessage())
            onCall_(message->getSender());
}

uint8_t CComEventAdapter::startAdapter()
{
    entering(L"CComEventAdapter::startAdapter");
    return manager_.startAdapter() ? 1 : 0;
}

void CComEventAdapter::stopAdapter()
{
    entering(L"CComEventAdapter::stopAdapter");
    manager_.stopAdapter();
}

uint8_t CComEventAdapter::reinit(const std::vector<WireJob>&)
{
    entering(L"CComEventAdapter::reinit");
    // Re-initialising does nothing, and says so instead of leaving its answer undefined.
    return 0;
}

uint8_t CComEventAdapter::watchJob(const WireJob& pJob)
{
    entering(L"CComEventAdapter::watchJob");
    // The job is converted before the manager sees it; the reply is 1 only when the manager
    // accepted it.
    return manager_.watchJob(jobFromWire(pJob)) ? 1 : 0;
}

uint8_t CComEventAdapter::unWatchJob(const WireJob& pJob)
{
    entering(L"CComEventAdapter::unWatchJob");
    manager_.unWatchJob(jobFromWire(pJob));
    // Always answers 1, whatever the manager did with the job.
    return 1;
}

uint8_t CComEventAdapter::pauseJobWatch(const int32_t& jobId)
{
    entering(L"CComEventAdapter::pauseJobWatch");
    return manager_.pauseJobWatch(jobId) ? 1 : 0;
}

uint8_t CComEventAdapter::resumeJobWatch(const int32_t& jobId)
{
    entering(L"CComEventAdapter::resumeJobWatch");
    return manager_.resumeJobWatch(jobId) ? 1 : 0;
}

void CComEventAdapter::startIgnoring(const std::string& pPath)
{
    entering(L"CComEventAdapter::startIgnoring");
    // Paths arrive as UTF-8 and are converted to the wide strings the manager takes.
    manager_.startIgnoring(StringUtil::convertFromUTF8(pPath));
}

void CComEventAdapter::stopIgnoring(const std::string& pPath)
{
    entering(L"CComEventAdapter::stopIgnoring");
    manager_.stopIgnoring(StringUtil::convertFromUTF8(pPath));
}

uint8_t CComEventAdapter::isAdapterStarted()
{
    entering(L"CComEventAdapter::isAdapterStarted");
    return manager_.isAdapterStarted() ? 1 : 0;
}

void CComEventAdapter::quit()
{
    entering(L"CComEventAdapter::quit");
    // The adapter is stopped first, then this call blocks for quitWait_ (one second by default)
    // before ending the server loop.
    manager_.stopAdapter();
    std::this_thread::sleep_for(quitWait_);
    endServerLoop_();
}

// Asked every few seconds while the tracked folders page is in sight: no log line, and no client
// is counted (a caller of this alone keeps nothing running).
std::vector<sdbus::Struct<std::string, std::string>> CComEventAdapter::getWatchStops()
{
    std::vector<sdbus::Struct<std::string, std::string>> stops;
    // Each current stop becomes a (folder, problem) pair in UTF-8; with no stops the reply is an
    // empty array.
    for (const RecordingNotices::CurrentStop& stop : NoticedWatchConditions::processNotices().currentStops())
        stops.emplace_back(StringUtil::convertToUTF8(stop.folder), StringUtil::convertToUTF8(stop.problem));
    return stops;
}
