#include "watchpost/GenericEventFilter.h"

#include "platform/base/FileAccess.h"
#include "watchpost/SvnAdapterImpl.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/ZBConfiguration.h"

namespace {

std::unique_ptr<SvnAdapter> adapterForConfiguredRepository()
{
    ZBConfiguration configuration;
    configuration.load(); // without a configuration the adapter gets an empty repository path
    return std::make_unique<SvnAdapterImpl>(FileLocation(configuration.getRepositoryPath()));
}

} // namespace

GenericEventFilter::GenericEventFilter() : GenericEventFilter(adapterForConfiguredRepository()) {}

GenericEventFilter::GenericEventFilter(std::unique_ptr<SvnAdapter> adapter)
    : svnAdapter(std::move(adapter))
{
    svnAdapter->init();
}

void GenericEventFilter::setJob(const TrackingJob& newJob)
{
    job = newJob;
}

bool GenericEventFilter::isVersioned(const std::wstring& path)
{
    return workingCopyState(path) != WorkingCopyState::NotVersioned;
}

GenericEventFilter::WorkingCopyState GenericEventFilter::workingCopyState(const std::wstring& path)
{
    if (!enabled) {
        return WorkingCopyState::Versioned;
    }
    TrackedObjectRecord record(path);
    if (svnAdapter->getFileObjectState(record) != SvnAdapter::SUCCESS) {
        return WorkingCopyState::Unknown;
    }
    const int status = record.getRevisionInfo().getStatus();
    const bool versioned = status != SvnAdapter::STATUS_NONE && status != SvnAdapter::STATUS_UNVERSIONED &&
                           status != SvnAdapter::STATUS_DELETED;
    return versioned ? WorkingCopyState::Versioned : WorkingCopyState::NotVersioned;
}

bool GenericEventFilter::isAccessible(FileLocation& location)
{
    if (location.isDirectory()) {
        return true;
    }
    switch (platform::probeFileAccess(location.toUTF8())) {
    case platform::FileAccess::AccessDenied:
    case platform::FileAccess::FileNotFound:
        return false;
    default:
        // A locked file or a missing folder on the way does not prove the item gone.
        return true;
    }
}

bool GenericEventFilter::isAccessible(const std::wstring& path)
{
    FileLocation location(path);
    return isAccessible(location);
}

void GenericEventFilter::visitChangedEvent(FSEvent& event)
{
    const std::wstring path = event.getFile();
    if (!isAccessible(path)) {
        event.transformToUndefined();
        return;
    }
    const WorkingCopyState state = workingCopyState(path);
    if (state == WorkingCopyState::NotVersioned) {
        event.transformToCreated(false);
    } else if (state == WorkingCopyState::Versioned && FileLocation(path).isDirectory() &&
               !(FileLocation(path) == job.getPath())) {
        // A change of the job's own folder stays: it asks the core server to compare the whole
        // job with its working copy (sent after an overflow or a failed report).
        event.transformToUndefined();
    }
}

void GenericEventFilter::visitDeletedEvent(FSEvent& event)
{
    const std::wstring path = event.getFile();
    const WorkingCopyState state = workingCopyState(path);
    if (state == WorkingCopyState::Unknown) {
        return;
    }
    const bool versioned = state == WorkingCopyState::Versioned;
    if (event.getSerial() < lastDispatchedSerial) {
        // Older than something this job already reported: the item may be back by now.
        if (FileUtil::fileExists(path)) {
            if (versioned) {
                event.transformToChanged(false);
            } else {
                event.transformToCreated(false);
            }
        }
    } else if (!versioned) {
        event.transformToUndefined();
    }
}

void GenericEventFilter::visitCreatedEvent(FSEvent& event)
{
    if (!isAccessible(event.getFile())) {
        event.transformToUndefined();
    }
}

void GenericEventFilter::visitRenamedEvent(FSEvent& event)
{
    const std::wstring oldPath = event.getFile();
    const std::wstring newPath = event.getNewFile();
    FileLocation newLocation(newPath);
    if (!isAccessible(newLocation)) {
        event.transformToUndefined();
        return;
    }
    if (newLocation.isDirectory() && FileLocation(oldPath) == job.getPath()) {
        return; // the job's own folder was renamed
    }
    const bool newOut = !job.isTracked(newLocation);
    const WorkingCopyState oldState = workingCopyState(oldPath);
    if (oldState == WorkingCopyState::Unknown) {
        return;
    }
    if (oldState == WorkingCopyState::NotVersioned) {
        if (newOut) {
            event.transformToUndefined();
        } else if (isVersioned(newPath)) {
            event.transformToChanged(true);
        } else {
            event.transformToCreated(true);
        }
    } else if (newOut) {
        event.transformToDeleted(false);
    }
}
