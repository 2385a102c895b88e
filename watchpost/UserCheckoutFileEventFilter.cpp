/*
 * Decides from each file event's path whether it lies in a Subversion working copy that the user
 * made below the job folder. setJob must come first: until it stores a job folder, jobFolder_ is
 * empty and every event passes unchanged. Plain events inside such a checkout become undefined,
 * and renames are judged on both their old and new paths.
 */
#include "watchpost/UserCheckoutFileEventFilter.h"

#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"

void UserCheckoutFileEventFilter::setJob(const TrackingJob& job)
{
    jobFolder_ = StringUtil::convertToUTF8(job.getPath().getLocalPath());
}

bool UserCheckoutFileEventFilter::isInsideUserCheckout(const std::string& path) const
{
    if (jobFolder_.empty() || path.empty())
        return false;
    // The checkout folder itself is the job's item; what lies in it is the checkout's.
    const std::size_t slash = path.rfind('/');
    // Only the parent folder is asked about. So "/job/wc/a.txt" asks about "/job/wc" and counts as
    // inside a checkout rooted there, while the event of "/job/wc" itself asks about "/job".
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    try {
        return ownership_.userCheckoutBelow(folder, jobFolder_).has_value();
    } catch (const std::exception&) {
        return false; // a path the library cannot take is no working copy's
    }
}

void UserCheckoutFileEventFilter::dropInsideCheckout(FSEvent& event) const
{
    if (isInsideUserCheckout(event.getFileUtf8()))
        event.transformToUndefined();
}

void UserCheckoutFileEventFilter::visitChangedEvent(FSEvent& event) { dropInsideCheckout(event); }
void UserCheckoutFileEventFilter::visitDeletedEvent(FSEvent& event) { dropInsideCheckout(event); }
void UserCheckoutFileEventFilter::visitCreatedEvent(FSEvent& event) { dropInsideCheckout(event); }

void UserCheckoutFileEventFilter::visitRenamedEvent(FSEvent& event)
{
    // Both ends are checked before the event changes, so each branch below sees the original old
    // and new paths.
    const bool oldInside = isInsideUserCheckout(event.getFileUtf8());
    const bool newInside = isInsideUserCheckout(event.getNewFileUtf8());
    if (oldInside && newInside)
        event.transformToUndefined();
    else if (newInside)
        event.transformToDeleted(false);
    else if (oldInside)
        event.transformToCreated(true);
}
