#pragma once

#include "watchpost/FSEventFilter.h"
#include "zbcommon/TrackingJob.h"

// Drops the events of files that the job's options exclude, and of names beginning with "." or
// "~" (hidden and temporary files).
class TrackingOptionsFileEventFilter : public FSEventFilter {
public:
    void setJob(const TrackingJob& job) override;

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

private:
    bool isExcluded(const std::wstring& path);
    void dropExcluded(FSEvent& event);

    TrackingJob job;
};
