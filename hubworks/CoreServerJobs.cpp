#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"
#include "hubworks/UserCheckouts.h"
#include "hubworks/WorkingCopyOwnership.h"

#include "platform/svn/SvnError.h"
#include "zbcommon/FilterCriteria.h"

#include <algorithm>

namespace hubworks {

using namespace core_server;

namespace {

// The separator of the coded filter list in which the jobs travel.
const std::string codedListSeparator = "<>";

// The folder rule that names the item in its job ("/sub/a.txt", "/sub/old/"); none when the
// coded filter list could not carry its pattern.
FilterCriteriaPtr ruleNaming(const std::string& path, const std::string& folder, bool include)
{
    std::error_code error;
    const std::string pattern = path.substr(folder.size()) + (fs::is_directory(path, error) ? "/" : "");
    if (pattern.find(codedListSeparator) != std::string::npos)
        return nullptr;
    FilterCriteriaPtr rule = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    rule->setPattern(wide(pattern));
    rule->setInclude(include);
    return rule;
}

ErrorResult unnamableRule(const std::string& path)
{
    return failure(ResultNotAllowedThere, wide(path) + L" cannot have a rule of its own: its name holds \"<>\". "
                                              L"Please rename it or choose its folder.");
}

// The options with `rule` first, so that it decides for its item; an older rule of the same
// kind for the same pattern and with the same action goes. One with the other action stays
// behind it, where it decides nothing but keeps the job's fallback action as it was: taking it
// away could leave include rules only, which would stop the job tracking everything else.
TrackingOptions withRuleFirst(TrackingOptions options, const FilterCriteriaPtr& rule)
{
    FilterList& filters = options.getFilterList();
    FilterCriteriaList rules{rule};
    for (int index = 0; index < filters.getFilterCount(); ++index) {
        const FilterCriteriaPtr& kept = filters.getFilter(index);
        if (!kept->equals(*rule) || kept->isInclude() != rule->isInclude())
            rules.push_back(kept);
    }
    filters.setFilters(rules);
    return options;
}

// The options without any rule on the same item as `rule`, whether it includes or excludes.
TrackingOptions withoutRulesLike(TrackingOptions options, const FilterCriteriaPtr& rule)
{
    FilterList& filters = options.getFilterList();
    FilterCriteriaList rules;
    for (int index = 0; index < filters.getFilterCount(); ++index)
        if (!filters.getFilter(index)->equals(*rule))
            rules.push_back(filters.getFilter(index));
    filters.setFilters(rules);
    return options;
}

// The answer to "may this folder be tracked?": a normal answer, so no ERROR line; a refused
// createTrackingJob writes one.
ErrorResult refusal(std::int32_t code, const std::wstring& message) { return {code, message}; }

ErrorResult userCheckoutRefusal(const std::string& folder, const platform::WorkingCopyRoot& checkout,
                                const WorkingCopyOwnership& ownership)
{
    const std::wstring kind = checkoutWords(checkoutKindOf(checkout, ownership.rule().repository().uuid), L"working copy");
    if (folder == checkout.folder)
        return refusal(ResultNotAllowedThere, L"The folder " + wide(folder) + L" is already " + kind + L".");
    return refusal(ResultNotAllowedThere, L"The folder " + wide(folder) + L" lies in " + wide(checkout.folder) + L", "
                                              + kind + L". Chronodex never writes into such a checkout; please "
                                                       L"choose a folder outside it.");
}

// A folder that is or lies in a working copy of the user's stays theirs: tracking would write
// into it. A folder ".svn" that holds no working copy would take the working copy's files among
// the user's own. One the server made there stays its own, whether or not it can be read.
ErrorResult refusalOfWorkingCopyAt(const std::string& folder, const WorkingCopyOwnership& ownership)
{
    const std::optional<platform::WorkingCopyRoot> root = ownership.rootOf(folder);
    if (root && (root->folder != folder || !(ownership.rule().isOwn(*root) || ownership.madeHere(root->folder))))
        return userCheckoutRefusal(folder, *root, ownership);
    std::error_code error;
    if (!root && fs::exists(fs::path(folder) / ".svn", error))
        return refusal(ResultNotAllowedThere, L"The folder " + wide(folder)
                                                  + L" holds a folder \".svn\" that is not a working copy; Chronodex "
                                                    L"keeps its own working copy there. Please rename that folder, or "
                                                    L"choose another folder.");
    return {};
}

// Include and exclude rules say what a job records: in a checkout it leaves out, neither would.
ErrorResult leftOutRefusal(const std::string& path, const std::string& checkout)
{
    const std::wstring where = path == checkout ? wide(path) + L" is your own Subversion checkout"
                                                : wide(path) + L" lies in " + wide(checkout)
                                                      + L", your own Subversion checkout";
    return failure(ResultNotAllowedThere, where + L", which Chronodex leaves out: nothing in it is recorded, so "
                                                  L"tracking rules do not apply to it.");
}

} // namespace

// The tracked folders page asks for these every few seconds while it is in sight: Watchpost is
// asked what it cannot see as often, and the answer shows by the next question.
std::vector<TrackingJob> CoreServer::getAllTrackingJobs()
{
    watchpost_.refreshWatchStops();
    std::vector<TrackingJob> jobs = settings_.jobs();
    for (TrackingJob& job : jobs)
        job = withRecordingState(job);
    return jobs;
}

TrackingJob CoreServer::getTrackingJob(std::int32_t id)
{
    watchpost_.refreshWatchStops();
    return withRecordingState(settings_.job(id).value_or(TrackingJob()));
}

TrackingJob CoreServer::withRecordingState(TrackingJob job) const
{
    if (job.isValid() && job.isActive()) {
        const std::wstring folder = job.getPath().getLocalPath();
        job.setRecordingStopped(isRecordingStopped(folder));
        job.setCheckoutLeftOut(holdsLeftOutCheckout(folder));
    }
    return job;
}

// The notices keep their state under a lock of their own: no read waits for the recording.
// A folder Watchpost cannot see (the watch limit, a file system whose changes it does not see)
// is stopped as much as one the server cannot record. A checkout of the user's own that is left
// out stops what lies in it, not the tracked folder around it, whose other items are recorded.
bool CoreServer::isRecordingStopped(const std::wstring& jobFolder) const
{
    const bool told = anyCurrentStop([&jobFolder](const RecordingNotices::CurrentStop& stop) {
        return RecordingNotices::stopConcerns(stop.folder, jobFolder) && !isCheckoutBelow(stop, jobFolder);
    });
    return told || watchpostStops(jobFolder);
}

bool CoreServer::holdsLeftOutCheckout(const std::wstring& folder) const
{
    return anyCurrentStop([&folder](const RecordingNotices::CurrentStop& stop) { return isCheckoutBelow(stop, folder); });
}

bool CoreServer::isInUserCheckout(const std::wstring& jobFolder) const
{
    return anyCurrentStop([&jobFolder](const RecordingNotices::CurrentStop& stop) {
        return stop.why == RecordingStop::UserCheckout && FileLocation(stop.folder) == FileLocation(jobFolder);
    });
}

bool CoreServer::isInLeftOutCheckout(const std::wstring& path) const
{
    return anyCurrentStop([&path](const RecordingNotices::CurrentStop& stop) {
        const FileLocation checkout(stop.folder);
        return stop.why == RecordingStop::UserCheckout
               && (checkout == FileLocation(path) || checkout.isParentOf(FileLocation(path)));
    });
}

bool CoreServer::anyCurrentStop(const std::function<bool(const RecordingNotices::CurrentStop&)>& matches) const
{
    const std::vector<RecordingNotices::CurrentStop> stops = notices_.currentStops();
    return std::any_of(stops.begin(), stops.end(), matches);
}

bool CoreServer::isCheckoutBelow(const RecordingNotices::CurrentStop& stop, const std::wstring& path)
{
    return stop.why == RecordingStop::UserCheckout && FileLocation(path).isParentOf(FileLocation(stop.folder));
}

// The job that holds the path, as getTrackingForJob: the file manager asks it for every item it
// shows, and marks the item when that job's own rules track it.
TrackingJob CoreServer::getTrackingJobByPath(const std::wstring& path)
{
    return getTrackingForJob(path);
}

TrackingJob CoreServer::getTrackingForJob(const std::wstring& path)
{
    const std::string local = localPath(path);
    if (local.empty())
        return {};
    return withRecordingState(settings_.jobContaining(FileLocation(wide(local))).value_or(TrackingJob()));
}

std::wstring CoreServer::getLeftOutCheckout(const std::wstring& path)
{
    const std::string local = localPath(path);
    const std::optional<std::string> checkout = local.empty() ? std::nullopt : leftOutCheckoutHolding(local);
    return checkout ? wide(*checkout) : std::wstring();
}

// Read from the disk as the recording decides, so that an answer given before a checkout was
// first met says what the recording will do with it.
std::optional<std::string> CoreServer::leftOutCheckoutHolding(const std::string& path)
{
    const std::optional<TrackingJob> job = trackedJobOf(wide(path));
    const std::shared_ptr<HistorySession> history = historySession();
    if (!job || !history)
        return std::nullopt;
    const std::string folder = utf8(job->getPath().getLocalPath());
    const WorkingCopyOwnership ownership(history->repository, ownCopies_);
    // Only a job the recording found in a checkout is asked whether it lies in one: a working
    // copy that cannot be read for a moment (a commit in progress) is no checkout of the user's.
    if (isInUserCheckout(job->getPath().getLocalPath())) {
        if (std::optional<std::string> around = ownership.userCheckoutAround(folder))
            return around;
    }
    std::optional<std::string> inside = ownership.userCheckoutHolding(path, folder);
    if (!inside || *inside == folder || !isSameOrBelow(*inside, folder))
        return std::nullopt;
    return inside;
}

ErrorResult CoreServer::createTrackingJobPossible(const std::wstring& path)
{
    const std::string folder = localPath(path);
    if (folder.empty())
        return refusedPath(path);
    std::error_code error;
    if (!fs::exists(folder, error))
        return refusal(ResultNoFolder, L"The folder " + wide(folder) + L" does not exist.");
    if (!fs::is_directory(folder, error))
        return refusal(ResultNoFolder, wide(folder) + L" is not a folder; only folders can be tracked.");
    const std::shared_ptr<HistorySession> history = historySession();
    if (!history)
        return refusal(ResultNoRepository, L"There is no repository yet: create one before tracking a folder.");
    for (const TrackingJob& job : settings_.jobs()) {
        const std::string tracked = utf8(job.getPath().getLocalPath());
        // A folder in a checkout the job leaves out is not part of what it tracks.
        if (folder != tracked && isSameOrBelow(folder, tracked)) {
            if (const std::optional<std::string> checkout = leftOutCheckoutHolding(folder)) {
                const WorkingCopyOwnership ownership(history->repository, ownCopies_);
                const std::optional<platform::WorkingCopyRoot> root = ownership.rootOf(*checkout);
                return userCheckoutRefusal(folder, root.value_or(platform::WorkingCopyRoot{*checkout, {}, 0, 0}),
                                           ownership);
            }
        }
        if (isSameOrBelow(folder, tracked))
            return refusal(ResultAlreadyTracked,
                           L"The folder " + wide(folder) + L" is already tracked as part of " + wide(tracked) + L".");
        if (isSameOrBelow(tracked, folder))
            return refusal(ResultNotAllowedThere,
                           L"The folder " + wide(folder) + L" holds the tracked folder " + wide(tracked) + L".");
    }
    const std::string& repository = history->repository.folder();
    if (isSameOrBelow(folder, repository))
        return refusal(ResultNotAllowedThere, L"The folder " + wide(folder) + L" lies inside the repository.");
    if (ErrorResult refused = refusalOfWorkingCopyAt(folder, WorkingCopyOwnership(history->repository, ownCopies_));
        refused.code != ResultDone)
        return refused;
    if (!isWritableFolder(folder))
        return refusal(ResultNotAllowedThere, L"The folder " + wide(folder) + L" cannot be written.");
    return {};
}

ErrorResult CoreServer::createTrackingJob(const std::wstring& folderText, const TrackingOptions& options,
                                          std::int32_t& newId)
{
    std::lock_guard lock(mutex_);
    ErrorResult possible = createTrackingJobPossible(folderText);
    if (possible.code != ResultDone)
        return localPath(folderText).empty() ? possible : failure(possible.code, possible.message);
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
    if (!job) {
        // A job that is not kept leaves no working copy behind, which would refuse it later.
        try {
            engine_->recorder.detach(folder);
        } catch (const std::exception& error) {
            Logger::getInstance()->errorf(source, L"Could not take back the tracking of %s: %s", wide(folder).c_str(),
                                          describe(error).c_str());
        }
        return failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
    }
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

std::pair<bool, ErrorResult> CoreServer::stopDeleteTrackingJob(std::int32_t id)
{
    std::lock_guard lock(mutex_);
    const std::optional<TrackingJob> job = settings_.job(id);
    if (!job)
        return {false, {ResultNotTracked, L"There is no tracked folder with the id " + std::to_wstring(id) + L"."}};
    finishUnfinishedRemovals();
    watchpost_.unwatchJob(*job);
    const std::string folder = utf8(job->getPath().getLocalPath());
    userCheckouts_.forgetJob(folder);
    ErrorResult leftForLater;
    if (hasRepository()) {
        closeHistoryWorkingCopies();
        // Only the ".svn" the server made may go later: a folder made in its place is the user's.
        const std::optional<FolderIdentity> administration = engine_->recorder.madeAdministration(folder);
        try {
            announce(engine_->recorder.detach(folder), message::trackingStopped, folder);
        } catch (const platform::SvnError& error) {
            return {false, failure(ResultFailed, L"The history of " + wide(folder) + L" could not be removed: "
                                                     + describe(error))};
        } catch (const std::exception& error) {
            // The history is gone; what stopped the working copy's removal is a file of it still
            // open elsewhere (or the disk), so it goes once that is closed.
            if (!administration)
                return {false, failure(ResultFailed, L"The history of " + wide(folder) + L" is removed, but its "
                                                         L"working copy could not be: " + describe(error))};
            leftForLater = removeAdministrationLater(folder, *administration, error);
        }
    }
    if (!settings_.removeJob(id))
        return {false, failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.")};
    // A stop of a folder no longer tracked holds no more: its notice goes.
    retries_.untracked(folder);
    notices_.forget(RecordingStop::CatchUpFailing, wide(folder));
    return {true, leftForLater};
}

void CoreServer::closeHistoryWorkingCopies()
{
    if (const std::shared_ptr<HistorySession> session = historySession()) {
        std::lock_guard lock(session->mutex);
        session->client.forgetWorkingCopies();
    }
}

ErrorResult CoreServer::removeAdministrationLater(const std::string& folder, const FolderIdentity& administration,
                                                  const std::exception& firstFailure)
{
    const fs::path leftover = fs::path(folder) / ".svn";
    std::string stillThere;
    try {
        stillThere = unfinishedRemovals_.removeOnceClosed(leftover, administration);
    } catch (const std::exception& error) {
        stillThere = error.what();
    }
    if (stillThere.empty()) {
        Logger::getInstance()->infof(source, L"%s was removed once its files were closed (first: %s)",
                                     wide(leftover.string()).c_str(), describe(firstFailure).c_str());
        return {};
    }
    return failure(ResultFailed, L"The history of " + wide(folder) + L" is removed, but its folder "
                                     + wide(leftover.string()) + L" could not be removed yet: " + wide(stillThere)
                                     + L". A file in it is still open; Chronodex removes the folder when it "
                                       L"starts next.");
}

void CoreServer::finishUnfinishedRemovals()
{
    try {
        for (const StagingRecords::LeftBehind& left : unfinishedRemovals_.finishListed())
            Logger::getInstance()->errorf(source, L"%s, left by the removal of a tracked folder, cannot be removed "
                                                  L"yet: %s",
                                          wide(left.path).c_str(), wide(left.failure).c_str());
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"The list of unfinished removals cannot be read: %s",
                                      describe(error).c_str());
    }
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
    return settings_.defaultOptions();
}

void CoreServer::setDefaultTrackingOptions(const TrackingOptions& options)
{
    if (!settings_.setDefaultOptions(options))
        failure(ResultFailed, L"The configuration file " + settings_.configFile() + L" cannot be written.");
}

ErrorResult CoreServer::excludeFromTracking(const std::wstring& pathText)
{
    std::lock_guard lock(mutex_);
    std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    if (path.empty())
        return refusedPath(pathText);
    if (!job || !hasRepository())
        return failure(ResultNotTracked, wide(path) + L" is not inside a tracked folder.");
    if (!isKnownItem(path))
        return failure(ResultNoFolder, L"There is no file or folder " + wide(path) + L".");
    if (const std::optional<std::string> checkout = leftOutCheckoutHolding(path))
        return leftOutRefusal(path, *checkout);
    const std::string folder = utf8(job->getPath().getLocalPath());
    if (path == folder)
        return failure(ResultNotAllowedThere, L"A tracked folder cannot exclude itself; stop tracking it instead.");
    const FilterCriteriaPtr rule = ruleNaming(path, folder, false);
    if (!rule)
        return unnamableRule(path);
    job->setOptions(withRuleFirst(job->getOptions(), rule));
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
    if (path.empty())
        return refusedPath(pathText);
    if (!job || !hasRepository())
        return failure(ResultNotTracked, wide(path) + L" is not inside a tracked folder.");
    if (!isKnownItem(path))
        return failure(ResultNoFolder, L"There is no file or folder " + wide(path) + L".");
    if (const std::optional<std::string> checkout = leftOutCheckoutHolding(path))
        return leftOutRefusal(path, *checkout);
    const FileLocation location(wide(path));
    if (!job->isTracked(location)) {
        const FilterCriteriaPtr rule = ruleNaming(path, utf8(job->getPath().getLocalPath()), true);
        if (!rule)
            return unnamableRule(path);
        // Dropping the item's own exclude rule is enough when nothing else excludes it. An
        // include rule could be left as the only rule then, and a list of include rules alone
        // tracks nothing else: every new file of the job would go unrecorded.
        TrackingJob changed = *job;
        changed.setOptions(withoutRulesLike(job->getOptions(), rule));
        if (!changed.isTracked(location))
            changed.setOptions(withRuleFirst(job->getOptions(), rule));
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

} // namespace hubworks
