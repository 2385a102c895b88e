/*
 * Answers history questions about tracked items and writes past revisions back to disk. The
 * read-only queries (object answers, logs, tags, directory kinds, sync state and view copies) take
 * the shared HistorySession and hold its mutex for each read, so they go through that session's
 * own client and repository. Export, restore and tagging hold the server's mutex_ and go through
 * engine_. Before an export or restore replaces an item, recordBeforeReplacing records what is on
 * disk now. The date-based variants turn a date into a revision with revisionAtDate and pass it
 * on, and most failures become nullopt, false, empty text or an ErrorResult built by failure,
 * which also logs an error line.
 */
#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"
#include "hubworks/StorablePath.h"

#include <algorithm>

namespace hubworks {

using namespace core_server;

namespace {

// The object answer of `path` (tracked), read through `history` whose lock the caller holds.
ObjectAnswer objectAnswerOf(const std::string& path, const HistoryReader& reader, const Repository& repository)
{
    ObjectAnswer answer;
    answer.path = wide(path);
    answer.companionPath = wide(repository.urlOf(path));
    try {
        // Only a path that exists at the youngest revision is asked for its log. A deleted or
        // never-added path keeps newest empty, which getTrackedObjectInfo shows as "not recorded".
        if (repository.kindOf(path, repository.youngest()) != NodeKind::None) {
            // A count of 1 asks for just one entry, and the front of the result is kept as the
            // newest.
            std::vector<LogRevision> newest = reader.log(path, 1);
            if (!newest.empty())
                answer.newest = newest.front();
        }
    } catch (const std::exception& error) {
        // A failed read is logged and the answer still comes back with its path and companion
        // path. From newest alone, a caller cannot tell a failed read from an unrecorded item.
        Logger::getInstance()->errorf(source, L"No history for %s: %s", wide(path).c_str(), describe(error).c_str());
    }
    return answer;
}

} // namespace

ObjectAnswer CoreServer::getTrackedObject(const std::wstring& pathText)
{
    const std::string path = localPath(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    // An untracked path, or a missing session, gives a default ObjectAnswer with an empty path.
    // getTrackedObjectInfo turns that empty path into nullopt.
    if (!trackedJobOf(pathText) || !history)
        return {};
    // objectAnswerOf expects this lock to be held for its reads through the session.
    std::lock_guard lock(history->mutex);
    return objectAnswerOf(path, history->reader, history->repository);
}

std::optional<std::wstring> CoreServer::getTrackedObjectInfo(const std::wstring& path)
{
    const ObjectAnswer object = getTrackedObject(path);
    if (object.path.empty())
        return std::nullopt;
    if (!object.newest)
        return object.path + L": not recorded";
    // For example, revision 42 with the message "edit" gives "<path>: revision 42, edit".
    return object.path + L": revision " + std::to_wstring(object.newest->revision) + L", " + wide(object.newest->message);
}

std::optional<std::vector<LogRevision>> CoreServer::getRevisionInfo(const std::wstring& pathText, std::int32_t maxCount)
{
    const std::string path = localPath(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    if (path.empty() || !history || !trackedJobOf(pathText))
        return std::nullopt;
    std::lock_guard lock(history->mutex);
    try {
        // A negative maxCount is clamped to 0, which is also the value getAllDirectoryRevisions
        // passes.
        return history->reader.log(path, std::max(maxCount, 0));
    } catch (const std::exception& error) {
        // Unlike objectAnswerOf, a failed read here is logged only at debug level and answered
        // with nullopt.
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
    const std::string path = localPath(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    if (path.empty() || !history || !trackedJobOf(pathText))
        return std::nullopt;
    std::lock_guard lock(history->mutex);
    const Repository& repository = history->repository;
    std::vector<ObjectAnswer> objects;
    try {
        const long youngest = repository.youngest();
        // Only a directory at the youngest revision is listed; a file or a missing path answers
        // nullopt.
        if (repository.kindOf(path, youngest) != NodeKind::Directory)
            return std::nullopt;
        std::vector<std::string> children;
        // The parent_path test keeps only the items whose parent is path itself. For "/a", "/a/b"
        // is kept and "/a/b/c" is not.
        repository.visitTree(path, youngest, [&](const std::string& item, NodeKind) {
            if (fs::path(item).parent_path() == fs::path(path))
                children.push_back(item);
        });
        // Every child keeps its place in the result. One outside any tracked job gets an empty
        // ObjectAnswer instead of being dropped, so the result has one entry per child.
        for (const std::string& child : children)
            objects.push_back(trackedJobOf(wide(child)) ? objectAnswerOf(child, history->reader, repository)
                                                        : ObjectAnswer());
    } catch (const std::exception&) {
        // Any failure during the walk discards the partial list.
        return std::nullopt;
    }
    return objects;
}

std::optional<std::vector<TagRecord>> CoreServer::getTags(const std::wstring& pathText)
{
    // getAllDirectoryTags already refuses empty or untracked paths, so a nullopt from it is passed
    // through unchanged.
    std::optional<std::vector<TagRecord>> tags = getAllDirectoryTags(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    if (!tags || !history)
        return tags;
    const std::string path = localPath(pathText);
    std::lock_guard lock(history->mutex);
    // For a directory, only the tags whose path list names this exact path are kept. A tag on
    // {"/a/b"} asked for at "/a" is dropped. For a file, the list is returned unfiltered.
    if (history->repository.kindOf(path, history->repository.youngest()) == NodeKind::Directory)
        std::erase_if(*tags, [&](const TagRecord& tag) {
            return std::find(tag.paths.begin(), tag.paths.end(), path) == tag.paths.end();
        });
    return tags;
}

std::optional<std::vector<TagRecord>> CoreServer::getAllDirectoryTags(const std::wstring& pathText)
{
    const std::string path = localPath(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    if (path.empty() || !history || !trackedJobOf(pathText))
        return std::nullopt;
    std::lock_guard lock(history->mutex);
    try {
        return history->reader.tags(path);
    } catch (const std::exception& error) {
        Logger::getInstance()->debugf(source, L"No tags for %s: %s", wide(path).c_str(), describe(error).c_str());
        return std::nullopt;
    }
}

long CoreServer::revisionAtDate(std::int64_t date)
{
    const std::shared_ptr<HistorySession> history = historySession();
    if (!history)
        return 0;
    std::lock_guard lock(history->mutex);
    // Without a session the answer is 0, which isDirectory and view both refuse, so the date
    // variants then give false or empty text.
    return history->repository.revisionAt(date);
}

bool CoreServer::isDirectory(const std::wstring& pathText, std::int32_t revision)
{
    const std::string path = localPath(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    // Only positive revisions are asked about; 0 and below answer false without touching the
    // repository.
    if (path.empty() || !history || revision <= 0 || !trackedJobOf(pathText))
        return false;
    std::lock_guard lock(history->mutex);
    try {
        return history->repository.kindOf(path, revision) == NodeKind::Directory;
    } catch (const std::exception&) {
        return false;
    }
}

bool CoreServer::isDirectoryByRevisionDate(const std::wstring& path, std::int64_t date)
{
    // The long revision is narrowed to int32 before isDirectory checks that it is positive.
    return isDirectory(path, static_cast<std::int32_t>(revisionAtDate(date)));
}

std::pair<bool, ErrorResult> CoreServer::isInSync(const std::wstring& pathText)
{
    const std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    // A path that localPath refuses is reported before tracking is checked, as ResultNoFolder
    // through refusedPath.
    if (path.empty())
        return {false, refusedPath(pathText)};
    const std::shared_ptr<HistorySession> history = historySession();
    // An untracked path answers true alongside ResultNotTracked, so true alone does not mean the
    // path is recorded.
    if (!job || !history)
        return {true, {ResultNotTracked, wide(path) + L" is not inside a tracked folder."}};
    // Changes there may be missing from the history while its job's recording stands still.
    if (job->isActive() && (isRecordingStopped(job->getPath().getLocalPath()) || isInLeftOutCheckout(wide(path))))
        return {false, {}};
    std::lock_guard lock(history->mutex);
    try {
        // The job's filter decides which items the comparison takes into account.
        return {history->reader.isInSync(path, filterFor(*job, history->repository.folder())), {}};
    } catch (const std::exception& error) {
        // A failed read answers false together with a logged ResultFailed.
        return {false, failure(ResultFailed, L"The state of " + wide(path) + L" cannot be read: " + describe(error))};
    }
}

std::wstring CoreServer::view(const std::wstring& pathText, std::int32_t revision)
{
    const std::string path = localPath(pathText);
    const std::shared_ptr<HistorySession> history = historySession();
    if (path.empty() || !history || revision <= 0 || !trackedJobOf(pathText))
        return {};
    std::string target;
    try {
        // Expired copies go first. The new copy takes the item's own file name inside the folder
        // views_.newFolder gives.
        views_.removeExpired();
        target = (fs::path(views_.newFolder()) / fs::path(path).filename()).string();
    } catch (const std::exception& error) {
        failure(ResultFailed, L"No copy of " + wide(path) + L" can be written: " + describe(error));
        return {};
    }
    // The session lock is taken only after the target is prepared, so preparing the folder does
    // not hold it.
    std::lock_guard lock(history->mutex);
    try {
        history->reader.exportItem(path, revision, target);
        // The copy's path is returned; empty text means no copy was made.
        return wide(target);
    } catch (const std::exception& error) {
        std::error_code ignored;
        // The whole folder made for this copy is removed, and removal errors are ignored.
        fs::remove_all(fs::path(target).parent_path(), ignored);
        failure(ResultFailed, L"No copy of " + wide(path) + L" at revision " + std::to_wstring(revision) + L": "
                                  + describe(error));
        return {};
    }
}

void CoreServer::removeViewCopies()
{
    views_.removeAll();
}

std::wstring CoreServer::viewByRevisionDate(const std::wstring& path, std::int64_t date)
{
    return view(path, static_cast<std::int32_t>(revisionAtDate(date)));
}

namespace {

bool holdsAdministrativeFolder(const fs::path& path)
{
    // A segment named ".svn" at any depth counts, as in "/p/.svn/x".
    return std::any_of(path.begin(), path.end(), [](const fs::path& segment) { return segment == ".svn"; });
}

} // namespace

bool CoreServer::isSafeExportTarget(const std::string& target) const
{
    if (target == "/") {
        // The root itself is refused before any path is resolved.
        failure(ResultNotAllowedThere, L"Please give the export a name of its own.");
        return false;
    }
    std::error_code error;
    // The target is checked both as given and as resolved by weakly_canonical. A link or ".." that
    // leads into the repository is then refused as well as a plain path below it.
    const fs::path resolved = fs::weakly_canonical(target, error);
    const std::string repository = engine_->repository.folder();
    const std::string resolvedRepository = fs::weakly_canonical(repository, error).string();
    if (isSameOrBelow(target, repository) || isSameOrBelow(resolved.string(), resolvedRepository)) {
        failure(ResultNotAllowedThere, L"Nothing can be exported into the repository: " + wide(target));
        return false;
    }
    if (holdsAdministrativeFolder(target) || holdsAdministrativeFolder(resolved)) {
        failure(ResultNotAllowedThere, L"Nothing can be exported into a \".svn\" folder: " + wide(target));
        return false;
    }
    return true;
}

ErrorResult CoreServer::recordBeforeReplacing(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow links, so only a path with nothing at all there, not even a
    // broken link, skips recording.
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
        return {};
    const std::optional<TrackingJob> job = settings_.jobContaining(FileLocation(wide(path)));
    // A target outside every job is replaced without recording, and the answer is done.
    if (!job)
        return {};
    WorkingCopyRecorder& recorder = engine_->recorder;
    const TrackFilter tracks = filterFor(*job);
    const NodeKind kind = recorder.versionedKind(path);
    // A directory records every change beneath it. A file is recorded and announced as added when
    // it was not versioned before, otherwise as modified.
    if (kind == NodeKind::Directory)
        announce(recorder.recordAllChanges(path, tracks), message::modified, path);
    else
        announce(recorder.recordChanged(path, tracks), kind == NodeKind::None ? message::added : message::modified,
                 path);
    // After recording, the item must be versioned. If the job's filter left it out, the caller is
    // refused, so unrecorded content is never overwritten.
    if (recorder.versionedKind(path) != NodeKind::None)
        return {};
    return failure(ResultNotAllowedThere,
                   wide(path) + L" is not tracked, so it cannot be kept in the history; it is left as it is.");
}

bool CoreServer::exportRevision(const std::wstring& pathText, std::int32_t revision, const std::wstring& targetText)
{
    // mutex_ is held for the whole export, which uses engine_'s recorder and reader.
    std::lock_guard lock(mutex_);
    const std::string path = localPath(pathText);
    const std::string target = localPath(targetText);
    if (path.empty() || target.empty() || !hasRepository() || revision <= 0)
        return false;
    if (!trackedJobOf(pathText)) {
        failure(ResultNotTracked, wide(path) + L" is not inside a tracked folder.");
        return false;
    }
    if (!isSafeExportTarget(target))
        return false;
    try {
        // Content already at the target is recorded first; if it cannot be kept in the history,
        // nothing is exported.
        if (recordBeforeReplacing(target).code != ResultDone)
            return false;
        // The export reads through engine_'s reader, not through the history session.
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

std::pair<bool, ErrorResult> CoreServer::restore(const std::wstring& pathText, std::int32_t revision)
{
    std::lock_guard lock(mutex_);
    const std::optional<TrackingJob> job = trackedJobOf(pathText);
    const std::string path = localPath(pathText);
    if (!job || !hasRepository() || revision <= 0)
        return {false, {ResultFailed, {}}};
    try {
        // What is there now and not yet recorded goes into the history first.
        if (ErrorResult refused = recordBeforeReplacing(path); refused.code != ResultDone)
            return {false, refused};
        // The youngest revision before and after is compared, so announce gets the new revision
        // only when the restore committed something, and 0 otherwise.
        const long before = engine_->repository.youngest();
        const RestoreOutcome outcome = engine_->recorder.restore(path, revision);
        // A folder restore stopped by a write that landed meanwhile still records what it restored.
        announce(engine_->repository.youngest() > before ? engine_->repository.youngest() : 0, message::restored,
                 path);
        // The flag comes from outcome.restored(); answerOf turns the outcome into the user's
        // message.
        return {outcome.restored(), answerOf(path, outcome)};
    } catch (const std::exception& error) {
        return {false, failure(ResultFailed, L"Could not restore " + wide(path) + L": " + describe(error))};
    }
}

// The restore has written its ERROR line already; the answer tells the user.
ErrorResult CoreServer::answerOf(const std::string& path, const RestoreOutcome& outcome)
{
    // Restored gives a default ErrorResult and RestoredInPart its own code with the reason.
    // Refused breaks out of the switch to the ResultFailed answer below.
    switch (outcome.result) {
    case RestoreOutcome::Result::Restored:
        return {};
    case RestoreOutcome::Result::RestoredInPart:
        return {ResultRestoredInPart, wide(outcome.reason) + L"."};
    case RestoreOutcome::Result::Refused:
        break;
    }
    return {ResultFailed, wide(printablePath(path)) + L" was not restored: " + wide(outcome.reason) + L"."};
}

std::pair<bool, ErrorResult> CoreServer::restoreByRevisionDate(const std::wstring& path, std::int64_t date)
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
    // A tag holding "<>" is refused before anything is written.
    if (tag.find(L"<>") != std::wstring::npos) {
        failure(ResultFailed, L"A tag cannot hold the text \"<>\".");
        return false;
    }
    try {
        const long revision = engine_->recorder.addTag(path, utf8(tag));
        announce(revision, message::tagged, path);
        // The tag counts as added only when addTag returns a positive revision, though announce is
        // called either way.
        return revision > 0;
    } catch (const std::exception& error) {
        failure(ResultFailed, L"Could not tag " + wide(path) + L": " + describe(error));
        return false;
    }
}

} // namespace hubworks
