#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pathbadge {

// The answers known per path, shared by the worker that asks and the host thread that reads.
// Forgetting them (a job changed) starts a new generation: an answer asked for before that
// arrives too late to be kept.
class MembershipCache {
public:
    std::optional<bool> find(const std::wstring& path) const;
    std::uint64_t generation() const;
    // Keeps the answer when no forget happened since `askedInGeneration`; returns whether kept.
    bool store(const std::wstring& path, bool member, std::uint64_t askedInGeneration);
    // Forgets every answer and returns the paths that had one.
    std::vector<std::wstring> forgetAll();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::wstring, bool> answers_;
    std::uint64_t generation_ = 0;
};

} // namespace pathbadge
