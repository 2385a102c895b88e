/*
 * Keeps a ZBConfiguration in memory behind one mutex and mirrors it to the configuration file. The
 * constructor loads an existing file or writes the defaults for a missing one; readers copy values
 * out under the lock; and every setter goes through change, which edits the configuration, saves
 * it, and restores the previous copy when the save fails. loaded_ is false when the file could not
 * be read, held an unreadable filter rule, or could not be written at first; then change never
 * saves and every setter returns false.
 */
#include "hubworks/ServerSettings.h"

#include "zbcommon/FileUtil.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <filesystem>
#include <system_error>

namespace hubworks {

ServerSettings::ServerSettings(std::wstring configFile) : configFile_(std::move(configFile))
{
    // An existing file is only ever read here, never rewritten by the constructor.
    if (FileUtil::fileExists(configFile_)) {
        loaded_ = configuration_.load(configFile_);
        if (!loaded_) {
            Logger::getInstance()->errorf(L"ServerSettings", L"The configuration file %s could not be read; "
                                          L"it is left as it is and nothing is written to it.",
                                          configFile_.c_str());
            return;
        }
        // Writing the file back would drop the rule for good.
        const std::wstring holder = holderOfAnUnreadableRule(configuration_);
        if (!holder.empty()) {
            loaded_ = false;
            Logger::getInstance()->errorf(L"ServerSettings", L"A filter rule of %s in the configuration file %s "
                                          L"could not be read; the file is left as it is and nothing is written to "
                                          L"it until the rule is repaired.",
                                          holder.c_str(), configFile_.c_str());
        }
        return;
    }
    std::error_code error;
    // Missing parent folders are made first; a failure here is not checked, since the save below
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(StringUtil::convertToUTF8(configFile_)).parent_path(), error);
    // A missing file is written with the defaults, and loaded_ is whether that write succeeded.
    loaded_ = configuration_.save(configFile_);
    if (!loaded_)
        Logger::getInstance()->errorf(L"ServerSettings", L"The configuration file %s cannot be written.",
                                      configFile_.c_str());
}

// The caller must hold mutex_.
std::vector<TrackingJob> ServerSettings::jobsLocked() const
{
    std::vector<TrackingJob> result;
    configuration_.getTrackingJobs(result);
    return result;
}

std::vector<TrackingJob> ServerSettings::jobs() const
{
    std::lock_guard lock(mutex_);
    return jobsLocked();
}

std::optional<TrackingJob> ServerSettings::job(std::int32_t id) const
{
    // job, jobContaining and jobAt copy the whole list under the lock and search the copy
    // unlocked; the first match in stored order wins.
    for (const TrackingJob& job : jobs())
        if (job.getId() == id)
            return job;
    return std::nullopt;
}

std::optional<TrackingJob> ServerSettings::jobContaining(const FileLocation& path) const
{
    for (const TrackingJob& job : jobs())
        if (job.contains(path))
            return job;
    return std::nullopt;
}

std::optional<TrackingJob> ServerSettings::jobAt(const FileLocation& folder) const
{
    for (const TrackingJob& job : jobs())
        if (job.getPath() == folder)
            return job;
    return std::nullopt;
}

bool ServerSettings::change(const std::function<bool(ZBConfiguration&)>& change)
{
    std::lock_guard lock(mutex_);
    // Edit and save happen under one lock, and a save that fails puts this copy back, so readers
    // only ever see saved changes.
    const ZBConfiguration previous = configuration_;
    // An edit that declines returns false without saving.
    if (!change(configuration_))
        return false;
    if (loaded_ && configuration_.save(configFile_))
        return true;
    configuration_ = previous;
    return false;
}

std::optional<TrackingJob> ServerSettings::addJob(const FileLocation& folder, const TrackingOptions& options)
{
    std::optional<TrackingJob> added;
    const bool stored = change([&](ZBConfiguration& configuration) {
        // The id is one above the last given (last 7 gives 8); setLastId records it, and removeJob
        // leaves it as it is, so an id is not handed out twice.
        TrackingJob job(configuration.getLastId() + 1);
        job.setPath(folder);
        job.setOptions(options);
        job.setActive();
        configuration.addTrackingJob(job);
        configuration.setLastId(job.getId());
        added = job;
        return true;
    });
    // added is set even when the save failed, hence the check on stored.
    return stored ? added : std::nullopt;
}

bool ServerSettings::replaceJob(const TrackingJob& job)
{
    // A false from setTrackingJob, or from removeTrackingJob below, returns false without saving.
    return change([&](ZBConfiguration& configuration) { return configuration.setTrackingJob(job); });
}

bool ServerSettings::removeJob(std::int32_t id)
{
    return change([&](ZBConfiguration& configuration) { return configuration.removeTrackingJob(id); });
}

std::wstring ServerSettings::repositoryPath() const
{
    std::lock_guard lock(mutex_);
    return configuration_.getRepositoryPath();
}

bool ServerSettings::setRepositoryPath(const std::wstring& path)
{
    return change([&](ZBConfiguration& configuration) {
        configuration.setRepositoryPath(path);
        return true;
    });
}

bool ServerSettings::trayIconEnabled() const
{
    std::lock_guard lock(mutex_);
    return configuration_.isTrayIconEnabled();
}

bool ServerSettings::setTrayIconEnabled(bool enabled)
{
    return change([&](ZBConfiguration& configuration) {
        configuration.setTrayIconEnabled(enabled);
        return true;
    });
}

bool ServerSettings::showTaggedOnly() const
{
    std::lock_guard lock(mutex_);
    return configuration_.isShowTaggedOnly();
}

bool ServerSettings::setShowTaggedOnly(bool taggedOnly)
{
    return change([&](ZBConfiguration& configuration) {
        configuration.setShowTaggedOnly(taggedOnly);
        return true;
    });
}

TrackingOptions ServerSettings::defaultOptions() const
{
    std::lock_guard lock(mutex_);
    return configuration_.getDefaultOptions();
}

bool ServerSettings::setDefaultOptions(const TrackingOptions& options)
{
    return change([&](ZBConfiguration& configuration) {
        configuration.setDefaultOptions(options);
        return true;
    });
}

} // namespace hubworks
