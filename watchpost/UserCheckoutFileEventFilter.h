#pragma once

#include "watchpost/FSEventFilter.h"

#include <string>

// Drops the events inside a Subversion working copy that the user made in the job folder (a
// folder below the job folder that holds ".svn"): the core server never records or writes
// there. The checkout folder's own events pass, so that the core server learns of it and tells
// the user; a move across the checkout's edge becomes the deletion or creation on the job's side.
class UserCheckoutFileEventFilter : public FSEventFilter {
public:
    void setJob(const TrackingJob& job) override;

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

    // Whether `path` (UTF-8) lies below a checkout root that lies below `jobFolder`.
    static bool isInsideUserCheckout(const std::string& path, const std::string& jobFolder);

private:
    void dropInsideCheckout(FSEvent& event) const;

    std::string jobFolder_;
};
