#pragma once

#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"
#include "zbcommon/ZBConfiguration.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hubworks {

// The jobs and preferences the server keeps, held in the configuration file "zb.xml" where
// Watchpost and Signalbox read them. Every change is written to the file at once; a change
// whose file cannot be written is taken back and reported as false.
// Safe to use from any thread: every answer is a copy made under a lock of its own, so that
// reading the jobs never waits for recording work.
class ServerSettings {
public:
    // Reads `configFile`; a missing file starts from the defaults and is written.
    explicit ServerSettings(std::wstring configFile);

    const std::wstring& configFile() const { return configFile_; }
    bool isLoaded() const { return loaded_; }

    std::vector<TrackingJob> jobs() const;
    std::optional<TrackingJob> job(std::int32_t id) const;
    // The job whose folder is `path` or holds it.
    std::optional<TrackingJob> jobContaining(const FileLocation& path) const;
    std::optional<TrackingJob> jobAt(const FileLocation& folder) const;

    // The next id above the last one given; the job gets it and is stored.
    std::optional<TrackingJob> addJob(const FileLocation& folder, const TrackingOptions& options);
    bool replaceJob(const TrackingJob& job);
    bool removeJob(std::int32_t id);

    std::wstring repositoryPath() const;
    bool setRepositoryPath(const std::wstring& path);
    bool trayIconEnabled() const;
    bool setTrayIconEnabled(bool enabled);
    bool showTaggedOnly() const;
    bool setShowTaggedOnly(bool taggedOnly);
    TrackingOptions defaultOptions() const;
    bool setDefaultOptions(const TrackingOptions& options);

private:
    // Applies `change` and writes the file, or takes the change back.
    bool change(const std::function<bool(ZBConfiguration&)>& change);
    std::vector<TrackingJob> jobsLocked() const;

    const std::wstring configFile_;
    mutable std::mutex mutex_;
    ZBConfiguration configuration_;
    bool loaded_ = false; // set once by the constructor
};

} // namespace hubworks
