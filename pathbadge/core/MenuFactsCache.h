#pragma once

#include "pathbadge/core/MenuFacts.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pathbadge {

// The facts of the items whose menus were asked for, shared by the worker that asks the core
// server and the host thread that builds menus. Facts older than `freshness` still serve, but
// are asked again (revisions and tags change without a job changing). Forgetting (a job
// changed) starts a new generation: facts asked for before that are not kept.
class MenuFactsCache {
public:
    struct Found {
        std::optional<MenuFacts> facts;
        // Missing or older than the freshness: to be asked again.
        bool stale = true;
    };

    explicit MenuFactsCache(std::chrono::milliseconds freshness, std::size_t capacity = 64);

    Found find(const std::wstring& path) const;
    std::uint64_t generation() const;
    // Keeps the facts unless a forget happened since `askedInGeneration`; returns whether they
    // were kept and give another menu than the facts kept before (or none).
    bool store(const std::wstring& path, const MenuFacts& facts, std::uint64_t askedInGeneration);
    void forgetAll();

private:
    struct Entry {
        MenuFacts facts;
        std::chrono::steady_clock::time_point stored;
    };

    void dropOldestLocked();

    std::chrono::milliseconds freshness_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<std::wstring, Entry> entries_;
    std::uint64_t generation_ = 0;
};

} // namespace pathbadge
