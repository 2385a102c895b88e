#include "pathbadge/core/MembershipCache.h"

namespace pathbadge {

std::optional<bool> MembershipCache::find(const std::wstring& path) const
{
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(path);
    if (found == answers_.end())
        return std::nullopt;
    return found->second;
}

std::uint64_t MembershipCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool MembershipCache::store(const std::wstring& path, bool member, std::uint64_t askedInGeneration)
{
    std::lock_guard lock(mutex_);
    if (askedInGeneration != generation_)
        return false;
    answers_[path] = member;
    return true;
}

std::vector<std::wstring> MembershipCache::forgetAll()
{
    std::lock_guard lock(mutex_);
    std::vector<std::wstring> paths;
    paths.reserve(answers_.size());
    for (const auto& [path, member] : answers_)
        paths.push_back(path);
    answers_.clear();
    ++generation_;
    return paths;
}

std::size_t MembershipCache::size() const
{
    std::lock_guard lock(mutex_);
    return answers_.size();
}

} // namespace pathbadge
