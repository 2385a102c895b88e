#pragma once

#include <filesystem>

class SystemAdminDelegate;
class TrackingJobManagerDelegate;

namespace chxtest {

// What the module's tests against the real core server start from: a new repository and a job
// that tracks `folder` recursively and leaves "*.log" files out. Answers the job's id; throws
// when the core server refuses either.
int createRepositoryAndTrackLeavingOutLogs(SystemAdminDelegate& admin, TrackingJobManagerDelegate& jobs,
                                           const std::filesystem::path& repository,
                                           const std::filesystem::path& folder);

} // namespace chxtest
