/*
 * Builds the starting point for tests against the core server. It first creates a repository at
 * the given path, then asks for a tracking job on the folder that tracks recursively and has one
 * file-name filter leaving "*.log" out. It returns the id that the job call wrote into jobId. A
 * refusal at either step throws std::runtime_error, so a test never starts on half a setup.
 */
#include "TrackedFolderSetup.h"

#include "zbcommon/FilterCriteria.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <stdexcept>

namespace chxtest {

namespace {

// Goes through the path's UTF-8 form to reach the wide string that FileLocation takes.
FileLocation location(const std::filesystem::path& path)
{
    return FileLocation(StringUtil::convertFromUTF8(path.string()));
}

} // namespace

int createRepositoryAndTrackLeavingOutLogs(SystemAdminDelegate& admin, TrackingJobManagerDelegate& jobs,
                                           const std::filesystem::path& repository,
                                           const std::filesystem::path& folder)
{
    if (!admin.createNewRepository(location(repository)))
        throw std::runtime_error("no repository");
    TrackingOptions options;
    options.getFilterList().setTrackRecursively(true);
    FilterCriteriaPtr logs = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    logs->setPattern(L"*.log");
    logs->setInclude(false);
    options.getFilterList().addFilter(logs);
    int jobId = 0;
    const ErrorData created = jobs.createTrackingJob(location(folder), options, jobId);
    if (created.code != 0)
        throw std::runtime_error("tracking failed: " + StringUtil::convertToUTF8(created.message));
    return jobId;
}

} // namespace chxtest
