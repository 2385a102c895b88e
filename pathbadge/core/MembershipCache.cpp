#include "pathbadge/core/MembershipCache.h"

#include "pathbadge/core/IconOverlay.h"

#include "zbcommon/FileLocation.h"

namespace pathbadge {

namespace {

// The folder of a path as the host gives it (absolute, no trailing "/").
std::wstring folderOf(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

} // namespace

std::optional<bool> MembershipCache::find(const std::wstring& path, bool isDirectory) const
{
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(path);
    if (found != answers_.end())
        return found->second;
    return decidedByFolder(path, isDirectory);
}

std::optional<bool> MembershipCache::decidedByFolder(const std::wstring& path, bool isDirectory) const
{
    const auto folder = folderJobs_.find(folderOf(path));
    if (folder == folderJobs_.end())
        return std::nullopt;
    const TrackingJob& job = folder->second;
    if (job.isValid())
        return CIconOverlay::carriesOverlay(job, FileLocation(path));
    if (isDirectory)
        return std::nullopt;
    return false;
}

std::uint64_t MembershipCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool MembershipCache::store(const std::wstring& path, const TrackingJob& holder, std::uint64_t askedInGeneration)
{
    const FileLocation location(path);
    const bool member = CIconOverlay::carriesOverlay(holder, location);
    std::lock_guard lock(mutex_);
    if (askedInGeneration != generation_)
        return member;
    answers_[path] = member;
    // A job that holds the item holds its folder too, unless the item is the job folder.
    if (!holder.isValid() || holder.getPath().isParentOf(location))
        folderJobs_.insert_or_assign(folderOf(path), holder);
    return member;
}

void MembershipCache::forgetAll()
{
    std::lock_guard lock(mutex_);
    answers_.clear();
    folderJobs_.clear();
    ++generation_;
}

} // namespace pathbadge
