#pragma once

#include "platform/svn/WorkingCopyOwnership.h"
#include "watchpost/FSEventFilter.h"

#include <string>

// Drops the events inside a Subversion working copy that the user made in the job folder (a
// folder below the job folder whose ".svn" holds a working copy the library opens; the job's own
// working copy has its root at the job folder): the core server never records or writes there.
// A folder ".svn" that holds no working copy makes no checkout. The checkout folder's own events
// pass, so that the core server learns of it and tells the user; a move across the checkout's
// edge becomes the deletion or creation on the job's side.
class UserCheckoutFileEventFilter : public FSEventFilter {
public:
    void setJob(const TrackingJob& job) override;

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

    // Whether `path` (UTF-8) lies in a working copy whose root lies below the job folder.
    bool isInsideUserCheckout(const std::string& path) const;

private:
    void dropInsideCheckout(FSEvent& event) const;

    std::string jobFolder_;
    // No working copy below a job folder is the job's own, whatever its repository.
    platform::WorkingCopyOwnership ownership_{{}};
};
