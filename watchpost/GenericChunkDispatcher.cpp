#include "watchpost/GenericChunkDispatcher.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "watchpost/EventChunkFilter.h"
#include "watchpost/GenericEventFilter.h"
#include "watchpost/NullDispatcher.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/Logger.h"
#include "zbcommon/SystemQuitMark.h"

namespace {

// Reports handed to the sink in one go.
constexpr std::size_t REPORT_SLICE = 1024;

const wchar_t* const REGISTER_SOURCE = L"GenericChunkDispatcher::registerForDispatching";
const wchar_t* const DISPATCH_SOURCE = L"GenericChunkDispatcher::dispatchQueue";

Logger& dispatcherLog()
{
    return *Logger::getInstance();
}

} // namespace

GenericChunkDispatcher::GenericChunkDispatcher(const TrackingJob& trackedJob,
                                               std::unique_ptr<FSEventSink> eventSink,
                                               std::unique_ptr<FSEventFilter> filter,
                                               std::chrono::milliseconds interval,
                                               std::chrono::milliseconds maxDelay,
                                               std::chrono::milliseconds retryDelay)
    : AbstractChunkDispatcher(interval, maxDelay),
      job(trackedJob),
      genericFilter(filter ? std::move(filter) : std::make_unique<GenericEventFilter>()),
      sink(std::move(eventSink)),
      firstRetryDelay(retryDelay),
      nextRetryDelay(retryDelay)
{
    genericFilter->setJob(job);
    optionsFilter.setJob(job);
    checkoutFilter.setJob(job);
}

GenericChunkDispatcher::~GenericChunkDispatcher()
{
    stop();
}

void GenericChunkDispatcher::updateJob(const TrackingJob& newJob)
{
    std::lock_guard lock(jobLock);
    job = newJob;
    optionsFilter.setJob(newJob);
    checkoutFilter.setJob(newJob);
    pendingJob = newJob;
}

bool GenericChunkDispatcher::accepts(const FSEvent& event) const
{
    return job.isActive() || event.getFile() == job.getPath().toString();
}

void GenericChunkDispatcher::registerForDispatching(const FSEvent& event, IEventDispatcher&)
{
    FSEvent own = event;
    {
        std::lock_guard lock(jobLock);
        if (!accepts(own)) {
            return;
        }
        optionsFilter.filter(own);
        repositoryFilter.filter(own);
        checkoutFilter.filter(own);
    }
    AbstractChunkDispatcher::registerForDispatching(own, NullDispatcher::instance());
    if (dispatcherLog().writes(Logger::LEVEL_EVENT_FINAL)) {
        dispatcherLog().eventFinalf(REGISTER_SOURCE, L"Registered for dispatching: %d file '%s' newfile '%s'",
                          static_cast<int>(own.getType()), own.getFile().c_str(), own.getNewFile().c_str());
    }
}

void GenericChunkDispatcher::applyPendingJob()
{
    std::optional<TrackingJob> newJob;
    {
        std::lock_guard lock(jobLock);
        newJob.swap(pendingJob);
    }
    if (newJob) {
        genericFilter->setJob(*newJob);
    }
}

void GenericChunkDispatcher::dispatchQueue(Chunk& chunk)
{
    dispatcherLog().eventFinalf(DISPATCH_SOURCE, L"Filter and dispatch...");
    applyPendingJob();
    if (auto* workingCopyFilter = dynamic_cast<GenericEventFilter*>(genericFilter.get())) {
        workingCopyFilter->setLastDispatchedSerial(lastSerial.load());
    }
    {
        // Gone before the events are checked: in a burst it holds a record for every path.
        EventChunkFilter chunkFilter;
        chunkFilter.filterEventChunk(chunk);
    }
    std::vector<FSEvent> kept = filterChunk(chunk);
    if (report(kept)) {
        nextRetryDelay = firstRetryDelay;
    } else if (!isStopped()) {
        askForCatchUpLater();
    }
}

// What did not reach the core server is not repeated as it was (the item may have changed
// since); the core server compares the whole job with its working copy instead.
void GenericChunkDispatcher::askForCatchUpLater()
{
    std::wstring folder;
    {
        std::lock_guard lock(jobLock);
        folder = job.getPath().getLocalPath();
    }
    registerLater(FSEvent::createChangedEvent(folder), nextRetryDelay);
    nextRetryDelay = std::min(nextRetryDelay * 2, std::max(firstRetryDelay, LONGEST_RETRY_DELAY));
}

std::vector<FSEvent> GenericChunkDispatcher::filterChunk(Chunk& chunk)
{
    auto* workingCopyFilter = dynamic_cast<GenericEventFilter*>(genericFilter.get());
    if (workingCopyFilter) {
        // One working-copy query per folder of the chunk instead of one per event.
        std::vector<const FSEvent*> defined;
        for (const QueuedEvent& queued : chunk) {
            if (queued.event.isDefined()) {
                defined.push_back(&queued.event);
            }
        }
        workingCopyFilter->learnWorkingCopyStates(defined);
    }
    std::vector<FSEvent> kept;
    for (QueuedEvent& queued : chunk) {
        if (isStopped()) {
            break; // nothing more will be reported; do not hold up the one stopping us
        }
        FSEvent& event = queued.event;
        if (dispatcherLog().writes(Logger::LEVEL_EVENT_FINAL)) {
            dispatcherLog().eventFinalf(DISPATCH_SOURCE, L"serial %d event-type %d file '%s' newfile '%s'", event.getSerial(),
                              static_cast<int>(event.getType()), event.getFile().c_str(), event.getNewFile().c_str());
        }
        if (event.isDefined()) {
            genericFilter->filter(event);
        }
        if (event.isDefined()) {
            kept.push_back(std::move(event)); // the chunk is not read again
        }
    }
    if (workingCopyFilter) {
        workingCopyFilter->forgetWorkingCopyStates();
    }
    return kept;
}

// The reports leave in order, without waiting for each answer (see FSEventSink::notifyInOrder);
// each failure is answered as a thrown report was. The sink takes wide texts, which exist for
// one slice of the chunk at a time: for a whole burst they would take four times its paths.
bool GenericChunkDispatcher::report(std::vector<FSEvent>& kept)
{
    bool delivered = true;
    for (std::size_t begin = 0; begin < kept.size();) {
        const std::size_t end = std::min(kept.size(), begin + REPORT_SLICE);
        if (reportSlice(kept, begin, end, delivered) < end - begin) {
            break; // told to send no more
        }
        begin = end;
    }
    reports.clear();
    reports.shrink_to_fit();
    reportTexts.clear();
    reportTexts.shrink_to_fit();
    if (!kept.empty() && kept.back().getSerial() > lastSerial.load()) {
        lastSerial.store(kept.back().getSerial());
    }
    return delivered;
}

std::size_t GenericChunkDispatcher::reportSlice(std::vector<FSEvent>& kept, std::size_t begin, std::size_t end,
                                                bool& delivered)
{
    reports.clear();
    reportTexts.clear();
    reportTexts.reserve(2 * (end - begin)); // never reallocated: the reports view its texts
    for (std::size_t i = begin; i < end; ++i) {
        kept[i].accept(*this); // appends the event's report
    }
    const auto maySend = [&](std::size_t index) {
        if (isStopped()) {
            return false;
        }
        if (dispatcherLog().writes(Logger::LEVEL_EVENT_FINAL)) {
            const FSEvent& event = kept[begin + index];
            dispatcherLog().eventFinalf(DISPATCH_SOURCE, L"Dispatching: event-type %d file '%s' newfile '%s'",
                              static_cast<int>(event.getType()), event.getFile().c_str(),
                              event.getNewFile().c_str());
        }
        return true;
    };
    const auto failures = sink->notifyInOrder(reports, maySend);
    // A core server quit on purpose is not started for a report: no failure worth an ERROR line.
    const bool quitOnPurpose = std::any_of(failures.begin(), failures.end(), [](const auto& f) { return f.has_value(); })
        && SystemQuitMark::isSet(currentDataFolder());
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (failures[i] && quitOnPurpose) {
            delivered = false;
            dispatcherLog().debugf(DISPATCH_SOURCE,
                                   L"The core server was quit; '%s' is recorded when it is started again",
                                   kept[begin + i].getFile().c_str());
        } else if (failures[i]) {
            // Refused, or the core server cannot be reached: the next event was tried all the same.
            delivered = false;
            const FSEvent& event = kept[begin + i];
            dispatcherLog().errorf(DISPATCH_SOURCE,
                         L"Could not report event-type %d file '%s' to the core server (%S); the job is "
                         L"brought up to date once the core server answers",
                         static_cast<int>(event.getType()), event.getFile().c_str(), failures[i]->c_str());
        }
    }
    return failures.size();
}

std::wstring_view GenericChunkDispatcher::reportText(std::wstring text)
{
    reportTexts.push_back(std::move(text));
    return reportTexts.back();
}

void GenericChunkDispatcher::visitChangedEvent(FSEvent& event)
{
    reports.push_back({FileEventReport::Kind::Changed, reportText(event.getFile()), {}, false});
}

void GenericChunkDispatcher::visitDeletedEvent(FSEvent& event)
{
    reports.push_back({FileEventReport::Kind::Deleted, reportText(event.getFile()), {}, false});
}

void GenericChunkDispatcher::visitCreatedEvent(FSEvent& event)
{
    reports.push_back(
        {FileEventReport::Kind::Created, reportText(event.getFile()), {}, event.getPreviousType() == FSEvent::RENAMED});
}

void GenericChunkDispatcher::visitRenamedEvent(FSEvent& event)
{
    const std::wstring_view newPath = reportText(event.getNewFile());
    reports.push_back({FileEventReport::Kind::Renamed, newPath, reportText(event.getFile()), false});
}
