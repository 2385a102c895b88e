/*
 * Creates or opens the repository, starts watching and catch-up, and reads and saves the tray-icon
 * and tagged-only settings. createNewRepository and startSystem work under mutex_. The setters
 * write through settings_ and report a configuration file that cannot be written through failure.
 * getSystemState counts jobs and queued events and reads the youngest revision through the history
 * session's own mutex.
 */
#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"

namespace hubworks {

using namespace core_server;

bool CoreServer::createNewRepository(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    const std::string folder = localPath(pathText);
    if (folder.empty()) {
        failure(ResultNoFolder, L"The repository needs the full path of a folder.");
        return false;
    }
    // Creating again at the current repository's folder is allowed while jobs exist; any other
    // folder requires that no folders are tracked.
    const bool current = hasRepository() && engine_->repository.folder() == folder;
    if (!current && !settings_.jobs().empty()) {
        failure(ResultNotAllowedThere, L"A new repository cannot be created while folders are tracked.");
        return false;
    }
    std::error_code error;
    // A folder that already holds a repository is adopted without being created again and skips
    // the emptiness and writability checks.
    if (!Repository::isRepository(folder)) {
        if (fs::exists(folder, error) && !isEmptyFolder(folder)) {
            failure(ResultChooseAnotherFolder, L"The folder " + wide(folder) + L" is not empty.");
            return false;
        }
        if (!isWritableFolder(nearestExistingFolder(folder))) {
            failure(ResultChooseAnotherFolder, L"The folder " + wide(folder) + L" cannot be written.");
            return false;
        }
        try {
            Repository::create(folder);
        } catch (const std::exception& failed) {
            failure(ResultFailed, L"The repository " + wide(folder) + L" could not be created: " + describe(failed));
            return false;
        }
    }
    // The path is saved before opening. When saving fails, false is returned here without a
    // failure call of its own.
    if (!settings_.setRepositoryPath(wide(folder)))
        return false;
    openRepository();
    // openRepository returns nothing, so success is read back from hasRepository.
    return hasRepository();
}

std::wstring CoreServer::getRepositoryPath()
{
    return settings_.repositoryPath();
}

void CoreServer::setShowSystemTrayIcon(bool show, std::int32_t value)
{
    // Kept in memory even when saving the flag fails; getShowSystemTrayIcon pairs this value with
    // the saved flag.
    trayIconValue_ = value;
    if (!settings_.setTrayIconEnabled(show))
        failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
}

std::pair<bool, std::int32_t> CoreServer::getShowSystemTrayIcon()
{
    return {settings_.trayIconEnabled(), trayIconValue_};
}

void CoreServer::setTaggedOnlyDefault(bool taggedOnly)
{
    if (!settings_.setShowTaggedOnly(taggedOnly))
        failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
}

bool CoreServer::getTaggedOnlyDefault()
{
    return settings_.showTaggedOnly();
}

ErrorResult CoreServer::startSystem()
{
    std::lock_guard lock(mutex_);
    // A repository that could not be opened (its disk was not there) may be back.
    if (!hasRepository())
        openRepository();
    if (!hasRepository())
        return failure(ResultNoRepository, L"There is no repository yet: create one before starting Chronodex.");
    // Watching starts before the rescans are queued, so changes made during a catch-up are
    // reported as well.
    watchpost_.start();
    // Whatever changed while nothing was watching is recorded first.
    for (const TrackingJob& job : settings_.jobs())
        if (job.isActive())
            rescanLater(job);
    return {};
}

std::tuple<std::int32_t, std::int32_t, std::int32_t> CoreServer::getSystemState()
{
    const auto jobs = static_cast<std::int32_t>(settings_.jobs().size());
    std::int32_t youngest = 0;
    // Reads without taking mutex_; the youngest revision stays 0 when there is no history session
    // and is narrowed from long to 32 bits.
    if (const std::shared_ptr<HistorySession> history = historySession()) {
        std::lock_guard lock(history->mutex);
        youngest = static_cast<std::int32_t>(history->repository.youngest());
    }
    return {jobs, static_cast<std::int32_t>(worker_->waiting()), youngest};
}

} // namespace hubworks
