/*
 * Default filter steps: the event's accept calls back the visit operation for its type, a job
 * setter keeps nothing, plus a name test.
 */
#include "watchpost/FSEventFilter.h"

#include "zbcommon/FileLocation.h"

void FSEventFilter::filter(FSEvent& event)
{
    event.accept(*this);
}

void FSEventFilter::setJob(const TrackingJob&) {}

bool FSEventFilter::hasDotOrTildeName(const std::wstring& path)
{
    const std::wstring name = FileLocation(path).getFileName();
    return !name.empty() && (name.front() == L'.' || name.front() == L'~');
}
