/*
 * Decides whether two sets of menu facts would build the same menu with the same commands. Jobs
 * are compared by id, active state and path. Records, revisions and tags go through the helpers
 * below, each comparing only the fields a menu shows.
 */
#include "pathbadge/core/MenuFacts.h"

namespace pathbadge {

namespace {

bool sameRevisions(const std::vector<RevisionInfo>& left, const std::vector<RevisionInfo>& right)
{
    // The four-iterator form also requires equal lengths. So five revisions against six differ,
    // even if the first five match in order.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](const auto& a, const auto& b) {
        return a.getRevision() == b.getRevision() && a.getDate() == b.getDate();
    });
}

bool sameTags(const std::vector<RevisionTag>& left, const std::vector<RevisionTag>& right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const auto& a, const auto& b) { return a.revision == b.revision && a.name == b.name; });
}

bool sameObject(const TrackedObjectRecord& left, const TrackedObjectRecord& right)
{
    // A record's validity, path and companion path decide sameness; its other fields do not.
    return left.isValid() == right.isValid() && left.getPath() == right.getPath()
           && left.getCompanionPath() == right.getCompanionPath();
}

} // namespace

bool MenuFacts::sameMenuAs(const MenuFacts& other) const
{
    return reached == other.reached && provisional == other.provisional && job.getId() == other.job.getId() && job.isActive() == other.job.isActive()
           && job.getPath() == other.job.getPath() && itemTracked == other.itemTracked
           && leftOutCheckout == other.leftOutCheckout && sameObject(object, other.object)
           && objectIsFile == other.objectIsFile && taggedOnly == other.taggedOnly
           && sameRevisions(revisions, other.revisions) && sameTags(tags, other.tags)
           && canStartTracking == other.canStartTracking && isDirectory == other.isDirectory;
}

} // namespace pathbadge
