#include "pathbadge/core/MembershipCache.h"

#include "pathbadge/core/IconOverlay.h"

#include "zbcommon/FileLocation.h"

namespace pathbadge {

MembershipCache::MembershipCache(std::size_t folderCapacity)
    : folders_(folderCapacity)
{
}

bool MembershipCache::carriesEmblem(const FileLocation& location, const Answer& answer)
{
    return CIconOverlay::carriesOverlay(answer.holder, location) && answer.leftOutCheckout
           && answer.leftOutCheckout->empty();
}

std::optional<bool> MembershipCache::find(const std::wstring& path, bool isDirectory) const
{
    std::lock_guard lock(mutex_);
    const Folder* folder = folders_.find(folderOf(path));
    if (folder == nullptr)
        return std::nullopt;
    const auto found = folder->answers.find(path);
    if (found != folder->answers.end())
        return found->second.member;
    return decidedByFolder(*folder, path, isDirectory);
}

std::optional<bool> MembershipCache::decidedByFolder(const Folder& folder, const std::wstring& path,
                                                     bool isDirectory) const
{
    if (!folder.job)
        return std::nullopt;
    if (!folder.job->isValid())
        return isDirectory ? std::nullopt : std::optional<bool>(false);
    if (!CIconOverlay::carriesOverlay(*folder.job, FileLocation(path)))
        return false;
    if (!folder.leftOutCheckout)
        return std::nullopt;
    if (!folder.leftOutCheckout->empty())
        return false;
    // A subfolder may be a checkout of the user's own.
    return isDirectory ? std::nullopt : std::optional<bool>(true);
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

std::optional<std::wstring> MembershipCache::leftOutCheckoutOf(const std::wstring& path, bool isDirectory) const
{
    std::lock_guard lock(mutex_);
    const Folder* folder = folders_.find(folderOf(path));
    if (folder == nullptr)
        return std::nullopt;
    const auto found = folder->answers.find(path);
    if (found != folder->answers.end() && found->second.leftOutCheckout)
        return found->second.leftOutCheckout;
    if (!folder->leftOutCheckout || (folder->leftOutCheckout->empty() && isDirectory))
        return std::nullopt;
    return folder->leftOutCheckout;
}

std::uint64_t MembershipCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool MembershipCache::store(const std::wstring& path, bool isDirectory, const Answer& answer,
                            std::uint64_t askedInGeneration)
{
    const FileLocation location(path);
    const bool member = carriesEmblem(location, answer);
    const TrackingJob& holder = answer.holder;
    std::lock_guard lock(mutex_);
    if (askedInGeneration != generation_)
        return member;
    Folder& folder = folders_.use(folderOf(path));
    folder.answers[path] = Folder::Item{member, answer.leftOutCheckout};
    // A job that holds the item holds its folder too, unless the item is the job folder.
    if (!holder.isValid() || holder.getPath().isParentOf(location)) {
        folder.job = holder;
        learnCheckoutOfFolder(folder, path, isDirectory, answer.leftOutCheckout);
    } else {
        folder.jobFolders.insert_or_assign(path, holder);
    }
    // The job that holds a folder (or none) holds its items too, and they lie in the checkout the
    // folder lies in: opened later, the folder's items are answered without a call. Last: it may
    // make room by dropping `folder`.
    if (isDirectory) {
        Folder& own = folders_.use(path);
        own.job = holder;
        if (answer.leftOutCheckout)
            own.leftOutCheckout = answer.leftOutCheckout;
    }
    return member;
}

// The checkout an item lies in tells the one its folder's items lie in, unless the item is a
// checkout's own folder: the folder around it may lie in another checkout or in none.
void MembershipCache::learnCheckoutOfFolder(Folder& folder, const std::wstring& path, bool isDirectory,
                                            const std::optional<std::wstring>& checkout)
{
    if (!checkout || (isDirectory && *checkout == path))
        return;
    folder.leftOutCheckout = checkout;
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
