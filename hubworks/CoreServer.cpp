#include "hubworks/CoreServer.h"

#include "platform/svn/SvnError.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace hubworks {

namespace fs = std::filesystem;

namespace {

const wchar_t* const source = L"CoreServer";

std::string utf8(const std::wstring& text) { return StringUtil::convertToUTF8(text); }
std::wstring wide(const std::string& text) { return StringUtil::convertFromUTF8(text); }

// The local path of a client's path text ("file:///" URLs included); empty when it is not an
// absolute path.
std::string localPath(const std::wstring& text)
{
    const FileLocation location(text);
    const std::wstring& path = location.getLocalPath();
    if (path.empty() || path[0] != L'/')
        return {};
    return utf8(path);
}

bool isSameOrBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder
           || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
               && path[folder.size()] == '/');
}

bool isEmptyFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error) && fs::is_empty(path, error) && !error;
}

bool isWritableFolder(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; }

// The nearest existing folder at or above `path`.
std::string nearestExistingFolder(std::string path)
{
    std::error_code error;
    while (!path.empty() && !fs::exists(path, error))
        path = fs::path(path).parent_path().string();
    return path;
}

ErrorResult failure(std::int32_t code, const std::wstring& message)
{
    Logger::getInstance()->error(message, source);
    return {code, message};
}

std::wstring describe(const std::exception& error) { return wide(error.what()); }

} // namespace

struct CoreServer::Engine {
    explicit Engine(const std::string& folder)
        : repository(folder), recorder(client, repository), reader(client, repository)
    {
    }
    SvnClient client;
    Repository repository;
    WorkingCopyRecorder recorder;
    HistoryReader reader;
};

CoreServer::CoreServer(std::wstring configFile, WatchpostControl& watchpost, ChangeReporter reporter)
    : settings_(std::move(configFile)), watchpost_(watchpost), reporter_(std::move(reporter))
{
    openRepository();
    worker_ = std::make_unique<EventWorker>([this](const ReportedEvent& event) { record(event); });
}

CoreServer::~CoreServer()
{
    worker_.reset();
}

void CoreServer::openRepository()
{
    engine_.reset();
    const std::string folder = utf8(settings_.repositoryPath());
    if (folder.empty())
        return;
    try {
        engine_ = std::make_unique<Engine>(folder);
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"The repository %s cannot be opened: %s", wide(folder).c_str(),
                                      describe(error).c_str());
    }
}

TrackFilter CoreServer::filterFor(const TrackingJob& job) const
{
    const std::string repository = engine_ ? engine_->repository.folder() : std::string();
    return [job, repository](const std::string& path) {
        if (!repository.empty() && isSameOrBelow(path, repository))
            return false;
        return job.isTracked(FileLocation(wide(path)));
    };
}

void CoreServer::announce(long revision, const char* message, const std::string& path)
{
    if (revision <= 0)
        return;
    Logger::getInstance()->infof(source, L"Recorded revision %d (%S) for %s", static_cast<int>(revision), message,
                                 wide(path).c_str());
    if (reporter_)
        reporter_(revision, message, path);
}

// ---------------------------------------------------------------- jobs

std::vector<TrackingJob> CoreServer::getAllTrackingJobs()
{
    std::lock_guard lock(mutex_);
    return settings_.jobs();
}

TrackingJob CoreServer::getTrackingJob(std::int32_t id)
{
    std::lock_guard lock(mutex_);
    return settings_.job(id).value_or(TrackingJob());
}

TrackingJob CoreServer::getTrackingJobByPath(const std::wstring& path)
{
    std::lock_guard lock(mutex_);
    return settings_.jobAt(FileLocation(path)).value_or(TrackingJob());
}

TrackingJob CoreServer::getTrackingForJob(const std::wstring& path)
{
    std::lock_guard lock(mutex_);
    return settings_.jobContaining(FileLocation(path)).value_or(TrackingJob());
}

ErrorResult CoreServer::createTrackingJobPossible(const std::wstring& path)
{
    std::lock_guard lock(mutex_);
    const std::string folder = localPath(path);
    if (folder.empty())
        return failure(ResultNoFolder, L"Please give the full path of a folder to track.");
    std::error_code error;
    if (!fs::exists(folder, error))
        return failure(ResultNoFolder, L"The folder " + wide(folder) + L" does not exist.");
    if (!fs::is_directory(folder, error))
        return failure(ResultNoFolder, wide(folder) + L" is not a folder; only folders can be tracked.");
    if (!hasRepository())
        return failure(ResultNoRepository, L"There is no repository yet: create one before tracking a folder.");
    for (const TrackingJob& job : settings_.jobs()) {
        const std::string tracked = utf8(job.getPath().getLocalPath());
        if (isSameOrBelow(folder, tracked))
            return failure(ResultAlreadyTracked,
                           L"The folder " + wide(folder) + L" is already tracked as part of " + wide(tracked) + L".");
        if (isSameOrBelow(tracked, folder))
            return failure(ResultNotAllowedThere,
                           L"The folder " + wide(folder) + L" holds the tracked folder " + wide(tracked) + L".");
    }
    const std::string repository = engine_->repository.folder();
    if (isSameOrBelow(folder, repository))
        return failure(ResultNotAllowedThere, L"The folder " + wide(folder) + L" lies inside the repository.");
    if (fs::exists(fs::path(folder) / ".svn", error))
        return failure(ResultNotAllowedThere,
                       L"The folder " + wide(folder) + L" is already a working copy of another repository.");
    if (!isWritableFolder(folder))
        return failure(ResultNotAllowedThere, L"The folder " + wide(folder) + L" cannot be written.");
    return {};
}

ErrorResult CoreServer::createTrackingJob(const std::wstring& folderText, const TrackingOptions& options,
                                          std::int32_t& newId)
{
    std::lock_guard lock(mutex_);
    ErrorResult possible = createTrackingJobPossible(folderText);
    if (possible.code != ResultDone)
        return possible;
    if (!settings_.isLoaded())
        return failure(ResultFailed, L"The configuration file " + settings_.configFile()
                                         + L" cannot be read; repair or remove it before tracking a folder.");
    const std::string folder = localPath(folderText);
    TrackingJob candidate;
    candidate.setPath(FileLocation(wide(folder)));
    candidate.setOptions(options);
    try {
        announce(engine_->recorder.attach(folder, filterFor(candidate)), message::added, folder);
    } catch (const std::exception& error) {
        return failure(ResultFailed, L"The folder " + wide(folder) + L" could not be recorded: " + describe(error));
    }
    const std::optional<TrackingJob> job = settings_.addJob(FileLocation(wide(folder)), options);
    if (!job)
        return failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
    newId = job->getId();
    watchpost_.watchJob(*job);
    return {};
}

bool CoreServer::pauseTrackingJob(std::int32_t id)
{
    std::lock_guard lock(mutex_);
    std::optional<TrackingJob> job = settings_.job(id);
    if (!job)
        return false;
    job->setPaused();
    if (!settings_.replaceJob(*job))
        return false;
    watchpost_.pauseJob(id);
    return true;
}

void CoreServer::pauseAllTrackingJobs()
{
    std::lock_guard lock(mutex_);
    for (const TrackingJob& job : settings_.jobs())
        if (job.isActive())
            pauseTrackingJob(job.getId());
}

bool CoreServer::resumeTrackingJob(std::int32_t id)
{
    std::lock_guard lock(mutex_);
    std::optional<TrackingJob> job = settings_.job(id);
    if (!job)
        return false;
    const bool wasPaused = job->isPaused();
    job->setActive();
    if (!settings_.replaceJob(*job))
        return false;
    watchpost_.resumeJob(id);
    // What changed while the job was paused is recorded now.
    if (wasPaused)
        rescanLater(*job);
    return true;
}

void CoreServer::resumeAllTrackingJobs()
{
    std::lock_guard lock(mutex_);
    for (const TrackingJob& job : settings_.jobs())
        if (job.isPaused())
            resumeTrackingJob(job.getId());
}

bool CoreServer::stopDeleteTrackingJob(std::int32_t id)
{
    std::lock_guard lock(mutex_);
    const std::optional<TrackingJob> job = settings_.job(id);
    if (!job)
        return false;
    watchpost_.unwatchJob(*job);
    const std::string folder = utf8(job->getPath().getLocalPath());
    if (hasRepository()) {
        try {
            announce(engine_->recorder.detach(folder), message::trackingStopped, folder);
        } catch (const std::exception& error) {
            failure(ResultFailed, L"The history of " + wide(folder) + L" could not be removed: " + describe(error));
            return false;
        }
    }
    return settings_.removeJob(id);
}

bool CoreServer::restoreTrackingJob(const TrackingJob& requested)
{
    std::lock_guard lock(mutex_);
    const std::optional<TrackingJob> job = settings_.job(requested.getId());
    if (!job || !hasRepository())
        return false;
    const std::string folder = utf8(job->getPath().getLocalPath());
    std::error_code error;
    if (!fs::is_directory(fs::path(folder) / ".svn", error)) {
        try {
            if (engine_->recorder.checkOutAgain(folder) <= 0)
                return false;
        } catch (const std::exception& failed) {
            failure(ResultFailed, L"The folder " + wide(folder) + L" could not be restored: " + describe(failed));
            return false;
        }
    }
    watchpost_.unwatchJob(*job);
    watchpost_.watchJob(*job);
    return true;
}

std::pair<std::int32_t, std::int32_t> CoreServer::getNumberTrackingJobs()
{
    std::lock_guard lock(mutex_);
    std::int32_t active = 0;
    std::int32_t paused = 0;
    for (const TrackingJob& job : settings_.jobs())
        ++(job.isActive() ? active : paused);
    return {active, paused};
}

ErrorResult CoreServer::setTrackingOptions(const TrackingJob& changed)
{
    std::lock_guard lock(mutex_);
    std::optional<TrackingJob> job = settings_.job(changed.getId());
    if (!job)
        return failure(ResultNotTracked, L"There is no tracked folder with the id " + std::to_wstring(changed.getId()) + L".");
    job->setOptions(changed.getOptions());
    if (!settings_.replaceJob(*job))
        return failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
    watchpost_.unwatchJob(*job);
    watchpost_.watchJob(*job);
    rescanLater(*job);
    return {};
}

TrackingOptions CoreServer::getDefaultTrackingOptions()
{
    std::lock_guard lock(mutex_);
    return settings_.defaultOptions();
}

void CoreServer::setDefaultTrackingOptions(const TrackingOptions& options)
{
    std::lock_guard lock(mutex_);
    if (!settings_.setDefaultOptions(options))
        failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
}

std::optional<TrackingJob> CoreServer::trackedJobOf(const std::wstring& path)
{
    const std::string local = localPath(path);
    if (local.empty())
        return std::nullopt;
    return settings_.jobContaining(FileLocation(wide(local)));
}

ErrorResult CoreServer::excludeFromTracking(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    if (!job || !hasRepository())
        return failure(ResultNotTracked, wide(path) + L" is not inside a tracked folder.");
    const std::string folder = utf8(job->getPath().getLocalPath());
    if (path == folder)
        return failure(ResultNotAllowedThere, L"A tracked folder cannot exclude itself; stop tracking it instead.");
    std::error_code error;
    const bool isFolder = fs::is_directory(path, error);
    FilterCriteriaPtr rule = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    rule->setPattern(wide(path.substr(folder.size()) + (isFolder ? "/" : "")));
    rule->setInclude(false);
    TrackingOptions options = job->getOptions();
    options.getFilterList().addFilter(rule);
    job->setOptions(options);
    if (!settings_.replaceJob(*job))
        return failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
    try {
        announce(engine_->recorder.forget(path), message::deleted, path);
    } catch (const std::exception& failed) {
        return failure(ResultFailed, L"The history of " + wide(path) + L" could not be ended: " + describe(failed));
    }
    watchpost_.unwatchJob(*job);
    watchpost_.watchJob(*job);
    return {};
}

ErrorResult CoreServer::includeToTracking(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    if (!job || !hasRepository())
        return failure(ResultNotTracked, wide(path) + L" is not inside a tracked folder.");
    const FileLocation location(wide(path));
    if (!job->isTracked(location)) {
        const std::string folder = utf8(job->getPath().getLocalPath());
        std::error_code error;
        const bool isFolder = fs::is_directory(path, error);
        FilterCriteriaPtr rule = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
        rule->setPattern(wide(path.substr(folder.size()) + (isFolder ? "/" : "")));
        rule->setInclude(true);
        TrackingOptions options = job->getOptions();
        FilterList& filters = options.getFilterList();
        FilterCriteriaList rules{rule};
        for (int index = 0; index < filters.getFilterCount(); ++index)
            if (!filters.getFilter(index)->equals(*rule))
                rules.push_back(filters.getFilter(index));
        filters.setFilters(rules);
        TrackingJob changed = *job;
        changed.setOptions(options);
        if (!changed.isTracked(location))
            return failure(ResultNotAllowedThere,
                           wide(path) + L" cannot be tracked: hidden and temporary files are never tracked.");
        if (!settings_.replaceJob(changed))
            return failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
        job = changed;
        watchpost_.unwatchJob(*job);
        watchpost_.watchJob(*job);
    }
    try {
        announce(engine_->recorder.recordCreated(path, filterFor(*job)), message::added, path);
    } catch (const std::exception& failed) {
        return failure(ResultFailed, wide(path) + L" could not be recorded: " + describe(failed));
    }
    return {};
}

// ---------------------------------------------------------------- system

bool CoreServer::createNewRepository(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    const std::string folder = localPath(pathText);
    if (folder.empty()) {
        failure(ResultNoFolder, L"The repository needs the full path of a folder.");
        return false;
    }
    const bool current = hasRepository() && engine_->repository.folder() == folder;
    if (!current && !settings_.jobs().empty()) {
        failure(ResultNotAllowedThere, L"A new repository cannot be created while folders are tracked.");
        return false;
    }
    std::error_code error;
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
    if (!settings_.setRepositoryPath(wide(folder)))
        return false;
    openRepository();
    return hasRepository();
}

std::wstring CoreServer::getRepositoryPath()
{
    std::lock_guard lock(mutex_);
    return settings_.repositoryPath();
}

void CoreServer::setShowSystemTrayIcon(bool show, std::int32_t value)
{
    std::lock_guard lock(mutex_);
    trayIconValue_ = value;
    if (!settings_.setTrayIconEnabled(show))
        failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
}

std::pair<bool, std::int32_t> CoreServer::getShowSystemTrayIcon()
{
    std::lock_guard lock(mutex_);
    return {settings_.trayIconEnabled(), trayIconValue_};
}

void CoreServer::setTaggedOnlyDefault(bool taggedOnly)
{
    std::lock_guard lock(mutex_);
    if (!settings_.setShowTaggedOnly(taggedOnly))
        failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
}

bool CoreServer::getTaggedOnlyDefault()
{
    std::lock_guard lock(mutex_);
    return settings_.showTaggedOnly();
}

ErrorResult CoreServer::startSystem()
{
    std::lock_guard lock(mutex_);
    if (!hasRepository())
        return failure(ResultNoRepository, L"There is no repository yet: create one before starting Chronodex.");
    watchpost_.start();
    // Whatever changed while nothing was watching is recorded first.
    for (const TrackingJob& job : settings_.jobs())
        if (job.isActive())
            rescanLater(job);
    return {};
}

std::tuple<std::int32_t, std::int32_t, std::int32_t> CoreServer::getSystemState()
{
    std::lock_guard lock(mutex_);
    const auto jobs = static_cast<std::int32_t>(settings_.jobs().size());
    const auto youngest = hasRepository() ? static_cast<std::int32_t>(engine_->repository.youngest()) : 0;
    return {jobs, 0, youngest};
}

ErrorResult CoreServer::checkNewRepositoryFolder(const FileLocation& location) const
{
    const std::string folder = utf8(location.getLocalPath());
    if (folder.empty() || folder[0] != '/')
        return failure(ResultChooseAnotherFolder, L"Please enter the full path of the new repository folder.");
    const std::string current = engine_->repository.folder();
    if (folder == current)
        return failure(ResultChooseAnotherFolder,
                       L"The repository is already in " + wide(folder) + L". Please choose another folder.");
    if (isSameOrBelow(folder, current))
        return failure(ResultChooseAnotherFolder,
                       L"The new folder lies inside the repository itself. Please choose another folder.");
    for (const TrackingJob& job : settings_.jobs())
        if (isSameOrBelow(folder, utf8(job.getPath().getLocalPath())))
            return failure(ResultChooseAnotherFolder, L"The folder " + wide(folder)
                                                          + L" lies inside a tracked folder. Please choose another folder.");
    std::error_code error;
    if (fs::exists(folder, error) && !isEmptyFolder(folder))
        return failure(ResultChooseAnotherFolder,
                       L"The folder " + wide(folder) + L" is not empty. Please choose an empty or a new folder.");
    if (!isWritableFolder(nearestExistingFolder(folder)))
        return failure(ResultChooseAnotherFolder,
                       L"The folder " + wide(folder) + L" cannot be written. Please choose another folder.");
    return {};
}

ErrorResult CoreServer::migrateRepository(const std::wstring& newPath)
{
    std::lock_guard lock(mutex_);
    if (!hasRepository())
        return failure(ResultNoRepository, L"There is no repository to move.");
    const ErrorResult check = checkNewRepositoryFolder(FileLocation(newPath));
    if (check.code != ResultDone)
        return check;
    // The worker records nothing meanwhile: it needs the lock held here.
    const ErrorResult moved = moveRepository(engine_->repository.folder(), localPath(newPath));
    if (moved.code == ResultDone)
        for (const TrackingJob& job : settings_.jobs()) {
            watchpost_.unwatchJob(job);
            watchpost_.watchJob(job);
        }
    return moved;
}

ErrorResult CoreServer::moveRepository(std::string from, std::string to)
{
    const std::string oldUrl = engine_->repository.rootUrl();
    engine_.reset();
    std::error_code error;
    try {
        fs::create_directories(fs::path(to).parent_path());
        if (fs::exists(to, error))
            fs::remove(to);
        fs::rename(from, to, error);
        if (error == std::errc::cross_device_link) {
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            fs::remove_all(from);
        } else if (error) {
            throw fs::filesystem_error("rename", from, to, error);
        }
    } catch (const std::exception& failed) {
        fs::remove_all(to, error);
        openRepository();
        return failure(ResultFailed, L"The repository could not be moved: " + describe(failed));
    }
    try {
        engine_ = std::make_unique<Engine>(to);
        for (const TrackingJob& job : settings_.jobs())
            engine_->recorder.relocate(utf8(job.getPath().getLocalPath()), oldUrl, engine_->repository.rootUrl());
    } catch (const std::exception& failed) {
        Logger::getInstance()->errorf(source, L"Working copies could not follow the repository: %s",
                                      describe(failed).c_str());
    }
    if (!settings_.setRepositoryPath(wide(to)))
        return failure(ResultFailed, L"The repository was moved to " + wide(to) + L", but the configuration file "
                                         + settings_.configFile() + L" cannot be written.");
    return {};
}

// ---------------------------------------------------------------- events

void CoreServer::notifyChanged(const std::wstring& path)
{
    worker_->post({ReportedEvent::Kind::Changed, localPath(path), {}});
}

void CoreServer::notifyDeleted(const std::wstring& path)
{
    worker_->post({ReportedEvent::Kind::Deleted, localPath(path), {}});
}

void CoreServer::notifyCreated(const std::wstring& path, bool)
{
    worker_->post({ReportedEvent::Kind::Created, localPath(path), {}});
}

void CoreServer::notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath)
{
    worker_->post({ReportedEvent::Kind::Renamed, localPath(newPath), localPath(oldPath)});
}

void CoreServer::waitForEvents()
{
    worker_->waitUntilIdle();
}

void CoreServer::rescanLater(const TrackingJob& job)
{
    worker_->post({ReportedEvent::Kind::Rescan, utf8(job.getPath().getLocalPath()), {}});
}

void CoreServer::record(const ReportedEvent& event)
{
    std::lock_guard lock(mutex_);
    if (event.path.empty() || !hasRepository())
        return;
    const std::optional<TrackingJob> job = settings_.jobContaining(FileLocation(wide(event.path)));
    if (event.kind == ReportedEvent::Kind::Renamed) {
        const std::optional<TrackingJob> oldJob =
            event.oldPath.empty() ? std::nullopt : settings_.jobContaining(FileLocation(wide(event.oldPath)));
        if (oldJob && (!job || job->getId() != oldJob->getId())) {
            // Moved out of one tracked folder (and maybe into another).
            recordInJob({ReportedEvent::Kind::Deleted, event.oldPath, {}}, *oldJob);
            if (job)
                recordInJob({ReportedEvent::Kind::Created, event.path, {}}, *job);
            return;
        }
    }
    if (!job) {
        Logger::getInstance()->debugf(source, L"Event outside every tracked folder dropped: %s", wide(event.path).c_str());
        return;
    }
    recordInJob(event, *job);
}

void CoreServer::recordInJob(const ReportedEvent& event, const TrackingJob& job)
{
    const std::string folder = utf8(job.getPath().getLocalPath());
    if (event.kind == ReportedEvent::Kind::Rescan) {
        rescan(job);
        return;
    }
    // Paused jobs are brought up to date when they resume; the job folder itself is never
    // recorded from an event (a vanished folder shows as missing, its history stays).
    if (job.isPaused() || event.path == folder || event.oldPath == folder)
        return;
    const TrackFilter tracks = filterFor(job);
    WorkingCopyRecorder& recorder = engine_->recorder;
    try {
        switch (event.kind) {
        case ReportedEvent::Kind::Changed:
            announce(recorder.recordChanged(event.path, tracks), message::modified, event.path);
            break;
        case ReportedEvent::Kind::Deleted:
            announce(recorder.recordDeleted(event.path, tracks), message::deleted, event.path);
            break;
        case ReportedEvent::Kind::Created:
            announce(recorder.recordCreated(event.path, tracks), message::added, event.path);
            break;
        case ReportedEvent::Kind::Renamed:
            announce(recorder.recordRenamed(event.path, event.oldPath, tracks), message::moved, event.path);
            break;
        case ReportedEvent::Kind::Rescan:
            break;
        }
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"Could not record the change of %s: %s", wide(event.path).c_str(),
                                      describe(error).c_str());
    }
}

void CoreServer::rescan(const TrackingJob& job)
{
    const std::string folder = utf8(job.getPath().getLocalPath());
    std::error_code error;
    if (job.isPaused() || !fs::is_directory(fs::path(folder) / ".svn", error))
        return;
    try {
        announce(engine_->recorder.recordAllChanges(folder, filterFor(job)), message::modified, folder);
    } catch (const std::exception& failed) {
        Logger::getInstance()->errorf(source, L"Could not bring %s up to date: %s", wide(folder).c_str(),
                                      describe(failed).c_str());
    }
}

// ---------------------------------------------------------------- history

ObjectAnswer CoreServer::getTrackedObject(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    ObjectAnswer answer;
    const std::string path = localPath(pathText);
    if (!trackedJobOf(pathText) || !hasRepository())
        return answer;
    answer.path = wide(path);
    answer.companionPath = wide(engine_->repository.urlOf(path));
    try {
        if (engine_->repository.kindOf(path, engine_->repository.youngest()) != NodeKind::None) {
            std::vector<LogRevision> newest = engine_->reader.log(path, 1);
            if (!newest.empty())
                answer.newest = newest.front();
        }
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"No history for %s: %s", wide(path).c_str(), describe(error).c_str());
    }
    return answer;
}

std::optional<std::wstring> CoreServer::getTrackedObjectInfo(const std::wstring& path)
{
    const ObjectAnswer object = getTrackedObject(path);
    if (object.path.empty())
        return std::nullopt;
    if (!object.newest)
        return object.path + L": not recorded";
    return object.path + L": revision " + std::to_wstring(object.newest->revision) + L", " + wide(object.newest->message);
}

std::optional<std::vector<LogRevision>> CoreServer::getRevisionInfo(const std::wstring& pathText, std::int32_t maxCount)
{
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    if (path.empty() || !hasRepository())
        return std::nullopt;
    try {
        return engine_->reader.log(path, std::max(maxCount, 0));
    } catch (const std::exception& error) {
        Logger::getInstance()->debugf(source, L"No history for %s: %s", wide(path).c_str(), describe(error).c_str());
        return std::nullopt;
    }
}

std::optional<std::vector<LogRevision>> CoreServer::getAllDirectoryRevisions(const std::wstring& path)
{
    return getRevisionInfo(path, 0);
}

std::optional<std::vector<ObjectAnswer>> CoreServer::getAllDirectoryObjects(const std::wstring& pathText)
{
    std::vector<std::string> children;
    {
        std::lock_guard lock(mutex_);
        const std::string path = localPath(pathText);
        if (path.empty() || !hasRepository() || !trackedJobOf(pathText))
            return std::nullopt;
        try {
            const long youngest = engine_->repository.youngest();
            if (engine_->repository.kindOf(path, youngest) != NodeKind::Directory)
                return std::nullopt;
            engine_->repository.visitTree(path, youngest, [&](const std::string& item, NodeKind) {
                if (fs::path(item).parent_path() == fs::path(path))
                    children.push_back(item);
            });
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    std::vector<ObjectAnswer> objects;
    for (const std::string& child : children)
        objects.push_back(getTrackedObject(wide(child)));
    return objects;
}

std::optional<std::vector<TagRecord>> CoreServer::getTags(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    std::optional<std::vector<TagRecord>> tags = getAllDirectoryTags(pathText);
    const std::string path = localPath(pathText);
    if (tags && engine_->repository.kindOf(path, engine_->repository.youngest()) == NodeKind::Directory)
        std::erase_if(*tags, [&](const TagRecord& tag) {
            return std::find(tag.paths.begin(), tag.paths.end(), path) == tag.paths.end();
        });
    return tags;
}

std::optional<std::vector<TagRecord>> CoreServer::getAllDirectoryTags(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    if (path.empty() || !hasRepository())
        return std::nullopt;
    try {
        return engine_->reader.tags(path);
    } catch (const std::exception& error) {
        Logger::getInstance()->debugf(source, L"No tags for %s: %s", wide(path).c_str(), describe(error).c_str());
        return std::nullopt;
    }
}

long CoreServer::revisionAtDate(std::int64_t date)
{
    return hasRepository() ? engine_->repository.revisionAt(date) : 0;
}

bool CoreServer::isDirectory(const std::wstring& pathText, std::int32_t revision)
{
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    if (path.empty() || !hasRepository() || revision <= 0)
        return false;
    try {
        return engine_->repository.kindOf(path, revision) == NodeKind::Directory;
    } catch (const std::exception&) {
        return false;
    }
}

bool CoreServer::isDirectoryByRevisionDate(const std::wstring& path, std::int64_t date)
{
    std::lock_guard lock(mutex_);
    return isDirectory(path, static_cast<std::int32_t>(revisionAtDate(date)));
}

std::pair<bool, ErrorResult> CoreServer::isInSync(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    const std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    if (!job || !hasRepository())
        return {true, {ResultNotTracked, wide(path) + L" is not inside a tracked folder."}};
    try {
        return {engine_->reader.isInSync(path, filterFor(*job)), {}};
    } catch (const std::exception& error) {
        return {false, failure(ResultFailed, L"The state of " + wide(path) + L" cannot be read: " + describe(error))};
    }
}

std::wstring CoreServer::view(const std::wstring& pathText, std::int32_t revision)
{
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    if (path.empty() || !hasRepository() || revision <= 0)
        return {};
    const std::wstring folder = PathUtil::createTempDirectory();
    if (folder.empty())
        return {};
    const std::string target = (fs::path(utf8(folder)) / fs::path(path).filename()).string();
    try {
        engine_->reader.exportItem(path, revision, target);
        return wide(target);
    } catch (const std::exception& error) {
        failure(ResultFailed, L"No copy of " + wide(path) + L" at revision " + std::to_wstring(revision) + L": "
                                  + describe(error));
        return {};
    }
}

std::wstring CoreServer::viewByRevisionDate(const std::wstring& path, std::int64_t date)
{
    std::lock_guard lock(mutex_);
    return view(path, static_cast<std::int32_t>(revisionAtDate(date)));
}

bool CoreServer::exportRevision(const std::wstring& pathText, std::int32_t revision, const std::wstring& targetText)
{
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    const std::string target = localPath(targetText);
    if (path.empty() || target.empty() || !hasRepository() || revision <= 0)
        return false;
    try {
        engine_->reader.exportItem(path, revision, target);
        return true;
    } catch (const std::exception& error) {
        failure(ResultFailed, L"Could not export " + wide(path) + L" to " + wide(target) + L": " + describe(error));
        return false;
    }
}

bool CoreServer::exportByRevisionDate(const std::wstring& path, std::int64_t date, const std::wstring& target)
{
    std::lock_guard lock(mutex_);
    return exportRevision(path, static_cast<std::int32_t>(revisionAtDate(date)), target);
}

bool CoreServer::restore(const std::wstring& pathText, std::int32_t revision)
{
    std::lock_guard lock(mutex_);
    const std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    if (!job || !hasRepository() || revision <= 0)
        return false;
    try {
        const long before = engine_->repository.youngest();
        const bool restored = engine_->recorder.restore(path, revision);
        if (restored)
            announce(engine_->repository.youngest() > before ? engine_->repository.youngest() : 0, message::restored,
                     path);
        return restored;
    } catch (const std::exception& error) {
        failure(ResultFailed, L"Could not restore " + wide(path) + L": " + describe(error));
        return false;
    }
}

bool CoreServer::restoreByRevisionDate(const std::wstring& path, std::int64_t date)
{
    std::lock_guard lock(mutex_);
    return restore(path, static_cast<std::int32_t>(revisionAtDate(date)));
}

bool CoreServer::addTag(const std::wstring& pathText, const std::wstring& tag)
{
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    if (!trackedJobOf(pathText) || !hasRepository())
        return false;
    if (tag.find(L"<>") != std::wstring::npos) {
        failure(ResultFailed, L"A tag cannot hold the text \"<>\".");
        return false;
    }
    try {
        const long revision = engine_->recorder.addTag(path, utf8(tag));
        announce(revision, message::tagged, path);
        return revision > 0;
    } catch (const std::exception& error) {
        failure(ResultFailed, L"Could not tag " + wide(path) + L": " + describe(error));
        return false;
    }
}

} // namespace hubworks
