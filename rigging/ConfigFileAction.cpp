// CreateConfigFile: writes a new configuration file, or brings an older one up to the current
// version.
#include "rigging/ActionFrame.h"
#include "rigging/SetupActions.h"

#include "zbcommon/FileUtil.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingOptions.h"
#include "zbcommon/ZBConfiguration.h"

#include <boost/make_shared.hpp>

#include <filesystem>
#include <system_error>

namespace rigging {
namespace {

// This is the source of every ERROR line in this file.
constexpr const wchar_t* CONFIG_FILE_SOURCE = L"CreateConfigFile";

// Names matching "New*" or "Neu*" are excluded, and subfolders are tracked too. Fresh files and
// upgrades from version 1 get these options.
TrackingOptions defaultTrackingOptions()
{
    TrackingOptions options;
    FilterList& filters = options.getFilterList();
    for (const wchar_t* pattern : {L"New*", L"Neu*"}) {
        auto rule = boost::make_shared<FileNameFilterCriteria>();
        rule->setPattern(pattern);
        rule->setInclude(false);
        filters.addFilter(rule);
    }
    filters.setTrackRecursively(true);
    return options;
}

// A version 2 rule names a part of the file name: "foo" means "*foo*", ".tmp" means "*.tmp".
std::wstring widenedPattern(const std::wstring& pattern)
{
    // A pattern that already has a wildcard, or is empty, is kept unchanged. For example, "a?c"
    // stays, while "tmp." becomes "*tmp.*" because only a leading dot drops the trailing star.
    if (pattern.empty() || pattern.find_first_of(L"*?") != std::wstring::npos)
        return pattern;
    return L"*" + pattern + (pattern.front() == L'.' ? L"" : L"*");
}

// getTrackingJobs hands out copies, so each changed job is written back with setTrackingJob.
void upgradeFromVersion1(ZBConfiguration& configuration, const TrackingOptions& defaults)
{
    configuration.setDefaultOptions(defaults);
    std::vector<TrackingJob> jobs;
    configuration.getTrackingJobs(jobs);
    for (TrackingJob& job : jobs) {
        job.setOptions(defaults);
        configuration.setTrackingJob(job);
    }
}

// Each rule is changed through the pointer the job's filter list holds, and the job is then
// written back so the widened patterns reach the configuration.
void upgradeFromVersion2(ZBConfiguration& configuration)
{
    std::vector<TrackingJob> jobs;
    configuration.getTrackingJobs(jobs);
    for (TrackingJob& job : jobs) {
        const FilterList& filters = job.getOptions().getFilterList();
        for (int index = 0; index < filters.getFilterCount(); ++index) {
            const FilterCriteriaPtr rule = filters.getFilter(index);
            rule->setPattern(widenedPattern(rule->getPattern()));
        }
        configuration.setTrackingJob(job);
    }
}

// The reason is both logged and shown, and the action ends with ACTION_FAILED.
std::uint32_t refuseUpgrade(const InstallSession& session, const std::wstring& path, const std::wstring& reason)
{
    logError(CONFIG_FILE_SOURCE, L"The configuration file " + path + L" is not upgraded: " + reason + L"; it is left as it is.");
    return failWithBox(session,
                       L"Could not upgrade configuration file " + path + L": " + reason + L". It is left as it is.");
}

// Only a file that loaded whole is written back: anything it could not read would be lost.
std::uint32_t upgradeConfiguration(const InstallSession& session, const std::wstring& path,
                                   const TrackingOptions& defaults)
{
    // A file that does not load is refused and left on disk untouched.
    ZBConfiguration configuration;
    if (!configuration.load(path))
        return refuseUpgrade(session, path, L"it cannot be read");
    const std::int32_t version = configuration.getConfigVersion();
    // A newer version is left as it is and counts as success.
    if (version > 2)
        return ACTION_SUCCEEDED;
    if (version < 2) {
        // Every job's options are replaced by the defaults, whatever they held.
        upgradeFromVersion1(configuration, defaults);
    } else {
        // This check runs before any widening, so that a refused file is never half upgraded.
        if (const std::wstring holder = holderOfAnUnreadableRule(configuration); !holder.empty())
            return refuseUpgrade(session, path, L"a filter rule of " + holder + L" cannot be read");
        upgradeFromVersion2(configuration);
    }
    if (!configuration.save(path))
        return refuseUpgrade(session, path, L"it cannot be written");
    return ACTION_SUCCEEDED;
}

std::uint32_t createConfiguration(const InstallSession& session, const std::wstring& path,
                                  const std::wstring& repository, const TrackingOptions& defaults)
{
    // The data folder is the installation's own, made before the file as the package makes it.
    std::error_code ignored;
    // The error is ignored here. When the folder is missing, save fails and that failure is
    // reported instead.
    std::filesystem::create_directories(std::filesystem::path(StringUtil::convertToUTF8(path)).parent_path(), ignored);
    ZBConfiguration configuration;
    configuration.setRepositoryPath(repository);
    configuration.setDefaultOptions(defaults);
    if (!configuration.save(path))
        return failWithBox(session, L"Could not create configuration file");
    return ACTION_SUCCEEDED;
}

} // namespace
} // namespace rigging

// items[0] is the configuration file and items[1] is the repository, and both must be absolute
// paths. An existing file is upgraded and never replaced; otherwise a new file is written.
std::uint32_t CreateConfigFile(rigging::InstallSession* session)
{
    using namespace rigging;
    return runActionWithItems(*session, CONFIG_FILE_SOURCE, 2, {0, 1}, [&](const ActionItems& items) {
        const TrackingOptions defaults = defaultTrackingOptions();
        if (FileUtil::fileExists(items[0]))
            return upgradeConfiguration(*session, items[0], defaults);
        return createConfiguration(*session, items[0], items[1], defaults);
    });
}
