#pragma once

#include <string>

#include "zbcommon/FSEvent.h"
#include "zbcommon/FSEventVisitor.h"

class TrackingJob;

// A filter drops an event by making it undefined and rewrites it with the event's own
// transformations; it never adds or removes events.
class FSEventFilter : public FSEventVisitor {
public:
    // Runs the visit operation of the event's type.
    virtual void filter(FSEvent& event);
    // Hands the filter a copy of the job it works for.
    virtual void setJob(const TrackingJob& job);

    // Whether the item name of `path` begins with "." or "~".
    static bool hasDotOrTildeName(const std::wstring& path);
};
