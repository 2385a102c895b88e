#pragma once

#include "zbcommon/TrackingJob.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pathbadge {

// What is known about items without asking the core server, shared by the worker that asks and
// the host thread that reads: the answers asked per path, and per folder the job that holds its
// items. A job holds every item of a folder it holds (job folders never lie inside one another),
// so one answer decides a whole folder's files; a folder that no job holds decides its files too,
// but not its subfolders, each of which may be a job folder itself.
//
// Forgetting (a job changed) starts a new generation: an answer asked for before that arrives
// too late to be kept.
class MembershipCache {
public:
    std::optional<bool> find(const std::wstring& path, bool isDirectory) const;
    std::uint64_t generation() const;
    // Keeps what the core server said of `path`: the job that holds it (id 0: none), when no
    // forget happened since `askedInGeneration`. Returns whether the item carries the emblem.
    bool store(const std::wstring& path, const TrackingJob& holder, std::uint64_t askedInGeneration);
    void forgetAll();

private:
    std::optional<bool> decidedByFolder(const std::wstring& path, bool isDirectory) const;

    mutable std::mutex mutex_;
    std::unordered_map<std::wstring, bool> answers_;
    // Used under the lock only: a job's locations fill caches as they are read.
    std::unordered_map<std::wstring, TrackingJob> folderJobs_;
    std::uint64_t generation_ = 0;
};

} // namespace pathbadge
