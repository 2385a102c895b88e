/*
 * Resolves a job's drive key by asking the process's mount table which mount point holds the job's
 * local path, converting the wide path to UTF-8 for the lookup and the answer back to wide text; a
 * failed lookup falls back to the root folder.
 */
#include "watchpost/FSEventWatcherFactory.h"

#include "platform/base/MountTable.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"

#include <stdexcept>

FSEventWatcherFactory::FSEventWatcherFactory(Logger* logger)
    : logger_(logger)
{
}

std::wstring FSEventWatcherFactory::getDrive(const TrackingJob& job)
{
    const std::wstring path = job.getPath().getLocalPath();
    const std::wstring drive = mountPointOf(path);
    logger_->debugf(L"FSEventWatcherFactory::getDrive", L"Job '%s' drive %s", job.getPath().toString().c_str(),
                    drive.c_str());
    return drive;
}

std::wstring FSEventWatcherFactory::mountPointOf(const std::wstring& path)
{
    try {
        // Only std::runtime_error is caught here; any other exception from the lookup or the
        // conversion passes on to getDrive's caller.
        return StringUtil::convertFromUTF8(platform::MountTable::current().mountPointOf(StringUtil::convertToUTF8(path)));
    } catch (const std::runtime_error& error) {
        // Without a mount table every job shares the root's watcher, which still watches
        // each job's own folders.
        logger_->errorf(L"FSEventWatcherFactory::getDrive", L"%S", error.what());
        return L"/";
    }
}
