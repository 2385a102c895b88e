#include "hubworks/ServerSettings.h"

#include "zbcommon/FileUtil.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <filesystem>
#include <system_error>

namespace hubworks {

ServerSettings::ServerSettings(std::wstring configFile) : configFile_(std::move(configFile))
{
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
    std::filesystem::create_directories(std::filesystem::path(StringUtil::convertToUTF8(configFile_)).parent_path(), error);
    loaded_ = configuration_.save(configFile_);
    if (!loaded_)
        Logger::getInstance()->errorf(L"ServerSettings", L"The configuration file %s cannot be written.",
                                      configFile_.c_str());
}

std::vector<TrackingJob> ServerSettings::jobs() const
{
    std::vector<TrackingJob> result;
    configuration_.getTrackingJobs(result);
    return result;
}

std::optional<TrackingJob> ServerSettings::job(std::int32_t id) const
{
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

bool ServerSettings::saveOr(const ZBConfiguration& previous)
{
    if (loaded_ && configuration_.save(configFile_))
        return true;
    configuration_ = previous;
    return false;
}

std::optional<TrackingJob> ServerSettings::addJob(const FileLocation& folder, const TrackingOptions& options)
{
    const ZBConfiguration previous = configuration_;
    TrackingJob job(configuration_.getLastId() + 1);
    job.setPath(folder);
    job.setOptions(options);
    job.setActive();
    configuration_.addTrackingJob(job);
    configuration_.setLastId(job.getId());
    if (!saveOr(previous))
        return std::nullopt;
    return job;
}

bool ServerSettings::replaceJob(const TrackingJob& job)
{
    const ZBConfiguration previous = configuration_;
    return configuration_.setTrackingJob(job) && saveOr(previous);
}

bool ServerSettings::removeJob(std::int32_t id)
{
    const ZBConfiguration previous = configuration_;
    return configuration_.removeTrackingJob(id) && saveOr(previous);
}

bool ServerSettings::setRepositoryPath(const std::wstring& path)
{
    const ZBConfiguration previous = configuration_;
    configuration_.setRepositoryPath(path);
    return saveOr(previous);
}

bool ServerSettings::setTrayIconEnabled(bool enabled)
{
    const ZBConfiguration previous = configuration_;
    configuration_.setTrayIconEnabled(enabled);
    return saveOr(previous);
}

bool ServerSettings::setShowTaggedOnly(bool taggedOnly)
{
    const ZBConfiguration previous = configuration_;
    configuration_.setShowTaggedOnly(taggedOnly);
    return saveOr(previous);
}

bool ServerSettings::setDefaultOptions(const TrackingOptions& options)
{
    const ZBConfiguration previous = configuration_;
    configuration_.setDefaultOptions(options);
    return saveOr(previous);
}

} // namespace hubworks
