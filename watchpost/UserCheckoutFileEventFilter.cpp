#include "watchpost/UserCheckoutFileEventFilter.h"

#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"

#include <sys/stat.h>

namespace {

bool holdsAdministrativeFolder(const std::string& folder)
{
    struct stat status {};
    return ::lstat((folder + "/.svn").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// `folder` is strictly below `top`, by whole names.
bool isStrictlyBelow(const std::string& folder, const std::string& top)
{
    const std::size_t length = top == "/" ? 0 : top.size();
    return folder.size() > length + 1 && folder.compare(0, length, top, 0, length) == 0 && folder[length] == '/';
}

} // namespace

void UserCheckoutFileEventFilter::setJob(const TrackingJob& job)
{
    jobFolder_ = StringUtil::convertToUTF8(job.getPath().getLocalPath());
}

bool UserCheckoutFileEventFilter::isInsideUserCheckout(const std::string& path, const std::string& jobFolder)
{
    if (jobFolder.empty())
        return false;
    // The job folder's own working copy holds ".svn" at the job folder only: one further down
    // is a checkout of the user's.
    for (std::string folder = path.substr(0, path.rfind('/')); isStrictlyBelow(folder, jobFolder);
         folder.erase(folder.rfind('/'))) {
        if (holdsAdministrativeFolder(folder))
            return true;
    }
    return false;
}

void UserCheckoutFileEventFilter::dropInsideCheckout(FSEvent& event) const
{
    if (isInsideUserCheckout(event.getFileUtf8(), jobFolder_))
        event.transformToUndefined();
}

void UserCheckoutFileEventFilter::visitChangedEvent(FSEvent& event) { dropInsideCheckout(event); }
void UserCheckoutFileEventFilter::visitDeletedEvent(FSEvent& event) { dropInsideCheckout(event); }
void UserCheckoutFileEventFilter::visitCreatedEvent(FSEvent& event) { dropInsideCheckout(event); }

void UserCheckoutFileEventFilter::visitRenamedEvent(FSEvent& event)
{
    const bool oldInside = isInsideUserCheckout(event.getFileUtf8(), jobFolder_);
    const bool newInside = isInsideUserCheckout(event.getNewFileUtf8(), jobFolder_);
    if (oldInside && newInside)
        event.transformToUndefined();
    else if (newInside)
        event.transformToDeleted(false);
    else if (oldInside)
        event.transformToCreated(true);
}
