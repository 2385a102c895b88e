/*
 * Decides for the shell whether an item gets the tracking overlay by asking the core server
 * through a delegate. membershipOf checks the product setup, then the job that holds the item,
 * then the checkout that job leaves out, stopping at the first no. IsMemberOf folds its three
 * answers into yes or no.
 */
#include "pathbadge/core/IconOverlay.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

namespace pathbadge {

CIconOverlay::CIconOverlay(TrackingJobManagerDelegate& jobs, std::function<bool()> configFileExists)
    : jobs_(jobs)
    , configFileExists_(configFileExists ? std::move(configFileExists) : [] { return PathUtil::configFileExists(); })
{
}

platform::HRESULT CIconOverlay::IsMemberOf(const std::wstring& path, unsigned)
{
    // Unknown counts as no here, just as NotMember does, and the attributes are not looked at.
    return membershipOf(path) == Membership::Member ? platform::S_OK : platform::S_FALSE;
}

platform::HRESULT CIconOverlay::GetOverlayInfo(std::wstring& iconFile, int& index, unsigned& flags)
{
    iconFile = OVERLAY_ICON_NAME;
    index = 0;
    flags = ISIOI_ICONFILE | ISIOI_ICONINDEX;
    return platform::S_OK;
}

platform::HRESULT CIconOverlay::GetPriority(int& priority)
{
    priority = OVERLAY_PRIORITY;
    return platform::S_OK;
}

Membership CIconOverlay::membershipOf(const std::wstring& path)
{
    // This check comes first, so no server call is made for a user without the product.
    if (!isProductSetUp())
        return Membership::NotMember;
    const FileLocation location(path);
    if (location.isEmpty())
        return Membership::NotMember;
    const std::optional<TrackingJob> job = askJobHolding(location);
    if (!job)
        return Membership::Unknown;
    if (!carriesOverlay(*job, location))
        return Membership::NotMember;
    const std::optional<std::wstring> checkout = askLeftOutCheckout(location);
    if (!checkout)
        return Membership::Unknown;
    // A tracked item in no left-out checkout gets an empty path and is a Member; one under such a
    // checkout is not.
    return checkout->empty() ? Membership::Member : Membership::NotMember;
}

std::optional<TrackingJob> CIconOverlay::askJobHolding(const FileLocation& location)
{
    // Only a CommunicationException becomes nothing; any other exception passes to the caller.
    try {
        return jobs_.getTrackingJob(location);
    } catch (const CommunicationException&) {
        return std::nullopt;
    }
}

std::optional<std::wstring> CIconOverlay::askLeftOutCheckout(const FileLocation& location)
{
    try {
        return jobs_.getLeftOutCheckout(location).getLocalPath();
    } catch (const CommunicationException&) {
        return std::nullopt;
    }
}

bool CIconOverlay::carriesOverlay(const TrackingJob& job, const FileLocation& location)
{
    return job.isValid() && job.isTracked(location);
}

} // namespace pathbadge
