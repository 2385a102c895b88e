#include "watchpost/TrackingOptionsFileEventFilter.h"

#include "zbcommon/FileLocation.h"

void TrackingOptionsFileEventFilter::setJob(const TrackingJob& newJob)
{
    job = newJob;
}

bool TrackingOptionsFileEventFilter::isExcluded(const std::wstring& path)
{
    return job.getOptions().getFilterList().isExcluded(FileLocation(path));
}

void TrackingOptionsFileEventFilter::dropExcluded(FSEvent& event)
{
    if (isExcluded(event.getFile()) || hasDotOrTildeName(event.getFile())) {
        event.transformToUndefined();
    }
}

void TrackingOptionsFileEventFilter::visitChangedEvent(FSEvent& event)
{
    dropExcluded(event);
}

void TrackingOptionsFileEventFilter::visitDeletedEvent(FSEvent& event)
{
    dropExcluded(event);
}

void TrackingOptionsFileEventFilter::visitCreatedEvent(FSEvent& event)
{
    dropExcluded(event);
}

// A rename that brings an item into tracking, or takes one out of it, is kept: later stages
// decide whether it counts as a creation or a deletion.
void TrackingOptionsFileEventFilter::visitRenamedEvent(FSEvent& event)
{
    const std::wstring newPath = event.getNewFile();
    if (isExcluded(event.getFile()) && (isExcluded(newPath) || hasDotOrTildeName(newPath))) {
        event.transformToUndefined();
    }
}
