#include "pathbadge/core/MembershipCache.h"

#include "pathbadge/core/IconOverlay.h"

#include "zbcommon/FileLocation.h"

namespace pathbadge {

MembershipCache::MembershipCache(std::size_t folderCapacity)
    : folders_(folderCapacity)
{
}

std::optional<bool> MembershipCache::find(const std::wstring& path, bool isDirectory) const
{
    std::lock_guard lock(mutex_);
    const Folder* folder = folders_.find(folderOf(path));
    if (folder == nullptr)
        return std::nullopt;
    const auto found = folder->answers.find(path);
    if (found != folder->answers.end())
        return found->second;
    return decidedByFolder(*folder, path, isDirectory);
}

std::optional<bool> MembershipCache::decidedByFolder(const Folder& folder, const std::wstring& path,
                                                     bool isDirectory) const
{
    if (!folder.job)
        return std::nullopt;
    if (folder.job->isValid())
        return CIconOverlay::carriesOverlay(*folder.job, FileLocation(path));
    if (isDirectory)
        return std::nullopt;
    return false;
}

std::optional<TrackingJob> MembershipCache::holderOf(const std::wstring& path, bool isDirectory) const
{
    std::lock_guard lock(mutex_);
    const Folder* folder = folders_.find(folderOf(path));
    if (folder == nullptr)
        return std::nullopt;
    const auto ownJob = folder->jobFolders.find(path);
    if (ownJob != folder->jobFolders.end())
        return ownJob->second;
    if (!folder->job || (!folder->job->isValid() && isDirectory && !folder->answers.count(path)))
        return std::nullopt;
    return folder->job;
}

std::uint64_t MembershipCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool MembershipCache::store(const std::wstring& path, bool isDirectory, const TrackingJob& holder,
                            std::uint64_t askedInGeneration)
{
    const FileLocation location(path);
    const bool member = CIconOverlay::carriesOverlay(holder, location);
    std::lock_guard lock(mutex_);
    if (askedInGeneration != generation_)
        return member;
    Folder& folder = folders_.use(folderOf(path));
    folder.answers[path] = member;
    // A job that holds the item holds its folder too, unless the item is the job folder.
    if (!holder.isValid() || holder.getPath().isParentOf(location))
        folder.job = holder;
    else
        folder.jobFolders.insert_or_assign(path, holder);
    // The job that holds a folder (or none) holds its items too: opened later, the folder's
    // items are answered without a call. Last: it may make room by dropping `folder`.
    if (isDirectory)
        folders_.use(path).job = holder;
    return member;
}

void MembershipCache::forgetAll()
{
    std::lock_guard lock(mutex_);
    folders_.clear();
    ++generation_;
}

std::size_t MembershipCache::foldersKept() const
{
    std::lock_guard lock(mutex_);
    return folders_.size();
}

} // namespace pathbadge
