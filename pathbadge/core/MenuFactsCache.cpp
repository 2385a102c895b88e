/*
 * Keeps menu facts per path under one mutex, for up to capacity paths. Each entry records when it
 * was stored, so find can report it stale. A generation number lets forgetAll refuse facts asked
 * for before it.
 */
#include "pathbadge/core/MenuFactsCache.h"

#include <algorithm>

namespace pathbadge {

// A capacity of 0 becomes 1, so store always has room for one entry.
MenuFactsCache::MenuFactsCache(std::chrono::milliseconds freshness, std::size_t capacity)
    : freshness_(freshness)
    , capacity_(std::max<std::size_t>(capacity, 1))
{
}

MenuFactsCache::Found MenuFactsCache::find(const std::wstring& path) const
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found == entries_.end())
        return {};
    // Stale facts are still returned, so a menu can be built while they are asked again.
    const bool stale = std::chrono::steady_clock::now() - found->second.stored > freshness_;
    return {found->second.facts, stale};
}

std::uint64_t MenuFactsCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool MenuFactsCache::store(const std::wstring& path, const MenuFacts& facts, std::uint64_t askedInGeneration)
{
    std::lock_guard lock(mutex_);
    // E.g. asked in generation 3, then forgetAll makes it 4: the late facts are dropped and store
    // returns false.
    if (askedInGeneration != generation_)
        return false;
    const auto found = entries_.find(path);
    const bool changed = found == entries_.end() || !found->second.facts.sameMenuAs(facts);
    // Replacing a path already kept never evicts; only a new path at capacity drops the entry
    // stored longest ago.
    if (found == entries_.end() && entries_.size() >= capacity_)
        dropOldestLocked();
    entries_.insert_or_assign(path, Entry{facts, std::chrono::steady_clock::now()});
    return changed;
}

void MenuFactsCache::forgetAll()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    ++generation_;
}

void MenuFactsCache::dropOldestLocked()
{
    // A linear scan over all entries by store time, because the map is ordered by path.
    const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& left, const auto& right) {
        return left.second.stored < right.second.stored;
    });
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

} // namespace pathbadge
