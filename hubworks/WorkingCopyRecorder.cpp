#include "hubworks/WorkingCopyRecorder.h"

#include "hubworks/DiskItem.h"
#include "hubworks/FolderPath.h"
#include "hubworks/ItemHistory.h"
#include "hubworks/StorablePath.h"
#include "hubworks/WorkingCopyDifference.h"
#include "hubworks/WorkQueue.h"
#include "platform/base/FileDescriptor.h"
#include "platform/svn/SvnError.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "platform/svn/SvnPath.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <filesystem>
#include <svn_client.h>
#include <svn_dirent_uri.h>
#include <svn_error_codes.h>
#include <svn_props.h>
#include <svn_string.h>
#include <svn_wc.h>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace hubworks {

namespace fs = std::filesystem;
using platform::AprPool;
using platform::checkSvn;

namespace {

svn_opt_revision_t headRevision()
{
    svn_opt_revision_t revision{};
    revision.kind = svn_opt_revision_head;
    return revision;
}

// Where a tracked folder's working copy is checked out: a folder that is a symbolic link (a
// documents folder kept on another disk) at its target, since Subversion does not check out
// into a link. Everything else reaches the working copy through the link as usual.
std::string checkoutPath(const std::string& folder)
{
    std::error_code error;
    if (!fs::is_symlink(folder, error))
        return platform::canonicalPath(folder);
    const fs::path target = fs::canonical(folder, error);
    return platform::canonicalPath(error ? folder : target.string());
}

// Where a tracked folder lives in the repository: under its own path (a link's, not its target's).
std::string repositoryPathOf(const std::string& folder)
{
    const std::string path = platform::canonicalPath(folder);
    return path.empty() || path[0] != '/' ? path : path.substr(1);
}

std::vector<std::string> canonicalPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> canonical;
    canonical.reserve(paths.size());
    for (const std::string& path : paths)
        canonical.push_back(platform::canonicalPath(path));
    return canonical;
}

std::string parentOf(const std::string& path)
{
    const std::string parent = fs::path(path).parent_path().string();
    return parent.empty() ? "/" : parent;
}

// The items not below another of them: a folder's deletion takes its items along.
std::vector<std::string> topmostOf(std::vector<std::string> items)
{
    // Shorter paths first: a folder comes before everything below it.
    std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::set<std::string> topmost;
    std::vector<std::string> kept;
    for (std::string& item : items) {
        bool below = false;
        for (std::string parent = parentOf(item); !below && parent != "/"; parent = parentOf(parent))
            below = topmost.contains(parent);
        if (!below) {
            topmost.insert(item);
            kept.push_back(std::move(item));
        }
    }
    return kept;
}

bool isOutOfDate(const platform::SvnError& error)
{
    return error.hasCause(SVN_ERR_FS_TXN_OUT_OF_DATE) || error.hasCause(SVN_ERR_WC_NOT_UP_TO_DATE)
           || error.hasCause(SVN_ERR_FS_CONFLICT);
}

// One ERROR line for an item that is left out, so that everything else can be recorded.
void reportSkipped(const std::string& path, const std::string& reason)
{
    Logger::getInstance()->errorf(L"WorkingCopyRecorder", L"Cannot record %s: %s; it is left out of the history",
                                  StringUtil::convertFromUTF8(printablePath(path)).c_str(),
                                  StringUtil::convertFromUTF8(reason).c_str());
}

bool isUnreadableEntry(const std::exception& error)
{
    const auto* failure = dynamic_cast<const platform::SvnError*>(&error);
    return failure && isUnreadableEntryError(*failure);
}

void reportHiddenRewrite(const std::string& path, const std::string& reason)
{
    Logger::getInstance()->errorf(L"WorkingCopyRecorder",
                                  L"Cannot record %s as rewritten while it was committed: %s",
                                  StringUtil::convertFromUTF8(printablePath(path)).c_str(),
                                  StringUtil::convertFromUTF8(reason).c_str());
}

struct StatusCollector {
    std::vector<std::string> versioned;
};

// Stops the walk at the first item the repository holds in a newer revision than the working
// copy notes.
svn_error_t* noteNewerInRepository(void* baton, const char*, const svn_client_status_t* status, apr_pool_t*)
{
    if (status->repos_node_status == svn_wc_status_none)
        return SVN_NO_ERROR;
    *static_cast<bool*>(baton) = true;
    return svn_error_create(SVN_ERR_CEASE_INVOCATION, nullptr, nullptr);
}

// An item scheduled for addition that is gone from disk stops the commit of everything with it:
// found gone when the commit gathers its items, or when it reads the file.
bool isVanishedAddition(const platform::SvnError& error)
{
    return error.hasCause(SVN_ERR_WC_PATH_NOT_FOUND) || error.hasCause(APR_FROM_OS_ERROR(ENOENT));
}

svn_error_t* collectStatus(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t*)
{
    auto* collector = static_cast<StatusCollector*>(baton);
    if (status->versioned && status->node_status != svn_wc_status_missing
        && status->node_status != svn_wc_status_deleted)
        collector->versioned.emplace_back(path);
    return SVN_NO_ERROR;
}

} // namespace

WorkingCopyRecorder::WorkingCopyRecorder(SvnClient& client, const Repository& repository, StagingRecords staging,
                                         OwnWorkingCopies& made)
    : client_(client), repository_(repository), made_(made), ownership_(repository, made), hiddenRewrites_(client),
      restore_(client, repository, *this, staging), rebuild_(client, repository, ownership_, staging, made)
{
}

NodeKind WorkingCopyRecorder::versionedKind(const std::string& path) const
{
    AprPool scratch(client_.pool());
    svn_node_kind_t kind = svn_node_none;
    svn_error_t* error = svn_wc_read_kind2(&kind, client_.context()->wc_ctx,
                                           platform::canonicalPath(path).c_str(), FALSE, FALSE, scratch);
    if (error) {
        svn_error_clear(error);
        return NodeKind::None;
    }
    return kind == svn_node_dir ? NodeKind::Directory : kind == svn_node_file ? NodeKind::File : NodeKind::None;
}

bool WorkingCopyRecorder::isLeftLocked(const std::string& folder) const
{
    AprPool scratch(client_.pool());
    svn_boolean_t lockedHere = FALSE;
    svn_boolean_t locked = FALSE;
    svn_error_t* error = svn_wc_locked2(&lockedHere, &locked, client_.context()->wc_ctx,
                                        checkoutPath(folder).c_str(), scratch);
    if (error) {
        // A working copy whose unfinished work must be run first says so here.
        const bool needsCleanUp = svn_error_find_cause(error, SVN_ERR_WC_CLEANUP_REQUIRED) != nullptr;
        svn_error_clear(error);
        return needsCleanUp;
    }
    return locked != FALSE;
}

void WorkingCopyRecorder::cleanUp(const std::string& folder)
{
    const std::string root = checkoutPath(folder);
    ownership_.requireOurs({root});
    const bool completed = completeFileSteps(root);
    // Files whose note was forgotten are compared with their recorded text, and noted again
    // where they still hold it.
    AprPool scratch(client_.pool());
    checkSvn(svn_client_cleanup2(root.c_str(), TRUE, completed ? TRUE : FALSE, FALSE, FALSE, FALSE,
                                 client_.context(), scratch));
}

bool WorkingCopyRecorder::completeFileSteps(const std::string& root)
{
    std::vector<std::string> completed;
    try {
        // Read every step left at once: a commit of thousands of files leaves as many.
        completed = WorkQueue(root).completeFileSteps();
    } catch (const std::runtime_error& error) {
        // The library's own clean-up meets the same trouble, and its failure says what it is.
        Logger::getInstance()->infof(L"WorkingCopyRecorder", L"The unfinished steps of %s are left to the clean-up: %s",
                                     StringUtil::convertFromUTF8(printablePath(root)).c_str(),
                                     StringUtil::convertFromUTF8(error.what()).c_str());
        return false;
    }
    if (!completed.empty())
        Logger::getInstance()->infof(L"WorkingCopyRecorder",
                                     L"Completed %d unfinished steps of %s without touching the items they name; "
                                     L"their files are compared with the repository again",
                                     static_cast<int>(completed.size()),
                                     StringUtil::convertFromUTF8(printablePath(root)).c_str());
    return !completed.empty();
}

void WorkingCopyRecorder::rebuild(const std::string& folder)
{
    rebuild_.rebuild(checkoutPath(folder));
}

std::optional<std::string> WorkingCopyRecorder::whyUnusable(const std::string& folder) const
{
    const std::string root = checkoutPath(folder);
    const std::optional<OwnWorkingCopies::Made> made = ownership_.madeHere(root);
    if (!made)
        return std::nullopt;
    const std::optional<platform::WorkingCopyRoot> found = ownership_.rootOf(root);
    if (!found || found->folder != root || !found->identity)
        return "its records cannot be read";
    // What the rule read is kept while the ".svn" stays the same folder, and a switch rewrites the
    // database in place: the library is asked again through the session's open database.
    AprPool scratch(client_.pool());
    const char* url = nullptr;
    if (svn_error_t* error = svn_client_url_from_path2(&url, root.c_str(), client_.context(), scratch, scratch)) {
        const std::string reason = platform::SvnError(error).what();
        svn_error_clear(error);
        return "its records cannot be read: " + reason;
    }
    const char* relpath = url ? svn_uri_skip_ancestor(repository_.rootUrl().c_str(), url, scratch) : nullptr;
    if (!relpath || relpath != made->relpath || !ownership_.rule().isOwn(*found))
        return std::string("it records ") + (url ? url : "no URL") + " instead of " + repository_.urlOf(made->relpath);
    return std::nullopt;
}

std::optional<FolderIdentity> WorkingCopyRecorder::madeAdministration(const std::string& folder) const
{
    const std::optional<OwnWorkingCopies::Made> made = ownership_.madeHere(checkoutPath(folder));
    if (!made)
        return std::nullopt;
    return made->administration;
}

void WorkingCopyRecorder::noteWhereOwn(const std::string& folder)
{
    const std::string root = checkoutPath(folder);
    const std::optional<platform::WorkingCopyRoot> found = ownership_.rootOf(root);
    if (!found || found->folder != root || !ownership_.rule().isOwn(*found) || ownership_.madeHere(root))
        return;
    made_.made(root, repository_.uuid(), found->identity->relpath);
}

bool WorkingCopyRecorder::needsCleanUp(const std::exception& error)
{
    const auto* failure = dynamic_cast<const platform::SvnError*>(&error);
    return failure
           && (failure->hasCause(SVN_ERR_WC_LOCKED) || failure->hasCause(SVN_ERR_WC_CLEANUP_REQUIRED)
               || failure->hasCause(SVN_ERR_WC_NOT_LOCKED));
}

bool WorkingCopyRecorder::lacksRecordedRevision(const std::exception& error)
{
    if (dynamic_cast<const UnnotedRevisionError*>(&error))
        return true;
    const auto* failure = dynamic_cast<const platform::SvnError*>(&error);
    return failure && failure->hasCause(SVN_ERR_FS_ALREADY_EXISTS);
}

bool WorkingCopyRecorder::lacksRevisions(const std::string& path) const
{
    // Only the records are compared with the repository: the disk is not read.
    AprPool scratch(client_.pool());
    const svn_opt_revision_t head = headRevision();
    bool newer = false;
    svn_revnum_t against = 0;
    svn_error_t* error = svn_client_status6(&against, client_.context(), platform::canonicalPath(path).c_str(), &head,
                                            svn_depth_infinity, FALSE, TRUE, FALSE, TRUE, TRUE, FALSE, nullptr,
                                            &noteNewerInRepository, &newer, scratch);
    if (error && newer && svn_error_find_cause(error, SVN_ERR_CEASE_INVOCATION)) {
        svn_error_clear(error);
        return true;
    }
    checkSvn(error);
    return newer;
}

bool WorkingCopyRecorder::mayBeMendedByRebuild(const std::exception& cleanUpFailure)
{
    if (dynamic_cast<const ForeignWorkingCopyError*>(&cleanUpFailure))
        return false;
    const std::initializer_list<int> usersToMend = {ENOSPC, EDQUOT, EACCES, EPERM, EROFS};
    if (const auto* failure = dynamic_cast<const platform::SvnError*>(&cleanUpFailure))
        return std::none_of(usersToMend.begin(), usersToMend.end(),
                            [failure](int cause) { return failure->hasCause(APR_FROM_OS_ERROR(cause)); })
               && !failure->hasCause(SVN_ERR_SQLITE_READONLY) && !failure->hasCause(SVN_ERR_SQLITE_BUSY);
    return true;
}

bool WorkingCopyRecorder::inRepository(const std::string& path) const
{
    return repository_.kindOf(path, repository_.youngest()) != NodeKind::None;
}

long WorkingCopyRecorder::commit(const std::vector<std::string>& targets, bool recursive, const char* message,
                                 std::map<std::string, std::string> revisionProperties)
{
    const HiddenRewriteCheck::Clock::time_point started = HiddenRewriteCheck::Clock::now();
    const long revision = commitOnce(targets, recursive, message, std::move(revisionProperties));
    return std::max(revision, recordHiddenRewrites(started));
}

long WorkingCopyRecorder::commitOnce(const std::vector<std::string>& targets, bool recursive, const char* message,
                                     std::map<std::string, std::string> revisionProperties)
{
    ownership_.requireOurs(targets);
    client_.commitWith(message, std::move(revisionProperties));
    AprPool scratch(client_.pool());
    try {
        checkSvn(svn_client_commit6(stringArray(canonicalPaths(targets), scratch),
                                    recursive ? svn_depth_infinity : svn_depth_empty, FALSE, FALSE, FALSE, FALSE,
                                    FALSE, nullptr, client_.revisionPropertyTable(scratch), client_.commitCallback(),
                                    client_.commitBaton(), client_.context(), scratch));
    } catch (const platform::SvnError& error) {
        if (client_.committedRevision() <= 0) {
            if (isOutOfDate(error) && notesLackRevisions(targets.front()))
                throw UnnotedRevisionError("the repository holds revisions of " + printablePath(targets.front())
                                           + " that the working copy does not know: " + error.what());
            throw;
        }
        if (!finishCommitEnd(targets.front(), error))
            throw;
    }
    return client_.committedRevision();
}

bool WorkingCopyRecorder::notesLackRevisions(const std::string& target) const
{
    // Only this server writes the tracked paths of the repository, always through this working
    // copy: an item out of date that the working copy's records call current is a revision whose
    // end the working copy never took note of. A folder whose items were committed since its
    // own update is out of date too, with records that are right; an update mends that one.
    const std::optional<platform::WorkingCopyRoot> root = ownership_.rootOf(target);
    try {
        return root && lacksRevisions(root->folder);
    } catch (const std::exception&) {
        return false;
    }
}

bool WorkingCopyRecorder::finishCommitEnd(const std::string& target, const std::exception& failure)
{
    // The repository holds the revision; the working copy's end of the commit failed, most
    // often on a file the user removed or renamed meanwhile, whose removal is recorded next.
    const std::optional<platform::WorkingCopyRoot> found = ownership_.rootOf(target);
    if (!found)
        return false;
    const std::optional<std::string> root = found->folder;
    Logger::getInstance()->infof(L"WorkingCopyRecorder",
                                 L"Revision %d is recorded, but the working copy %s did not take note of it: %s",
                                 static_cast<int>(client_.committedRevision()),
                                 StringUtil::convertFromUTF8(printablePath(*root)).c_str(),
                                 StringUtil::convertFromUTF8(failure.what()).c_str());
    try {
        cleanUp(*root);
        return true;
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(L"WorkingCopyRecorder", L"The working copy %s cannot be cleaned up: %s",
                                      StringUtil::convertFromUTF8(printablePath(*root)).c_str(),
                                      StringUtil::convertFromUTF8(error.what()).c_str());
        return false;
    }
}

long WorkingCopyRecorder::recordHiddenRewrites(HiddenRewriteCheck::Clock::time_point commitStart)
{
    // Only files whose time is not safely older than the commit's start are read again. After a
    // few rounds a file rewritten on and on is left to its reported changes.
    constexpr int rounds = 3;
    long revision = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> hidden;
        for (const std::string& path : client_.committedFiles()) {
            try {
                if (HiddenRewriteCheck::mayBeRewrittenSince(path, commitStart) && hiddenRewrites_.hidesChange(path)) {
                    HiddenRewriteCheck::makeNoteStale(path);
                    Logger::getInstance()->debugf(L"WorkingCopyRecorder", L"%s was rewritten while it was committed",
                                                  StringUtil::convertFromUTF8(printablePath(path)).c_str());
                    hidden.push_back(path);
                }
            } catch (const std::exception& error) {
                reportHiddenRewrite(path, error.what());
            }
        }
        if (hidden.empty())
            break;
        commitStart = HiddenRewriteCheck::Clock::now();
        try {
            revision = std::max(revision, commitOnce(hidden, false, message::modified, {}));
        } catch (const std::exception& error) {
            for (const std::string& path : hidden)
                reportHiddenRewrite(path, error.what());
            break;
        }
    }
    return revision;
}

void WorkingCopyRecorder::update(const std::string& path, bool recursive, bool adoptLocalItems)
{
    ownership_.requireOurs({path});
    // An update on records behind the repository would merge the revision they lack into the
    // user's later writes.
    if (notesLackRevisions(path))
        throw UnnotedRevisionError("the repository holds revisions of " + printablePath(path)
                                   + " that the working copy does not know");
    AprPool scratch(client_.pool());
    const svn_opt_revision_t head = headRevision();
    apr_array_header_t* revisions = nullptr;
    checkSvn(svn_client_update4(&revisions, stringArray({platform::canonicalPath(path)}, scratch), &head,
                                recursive ? svn_depth_infinity : svn_depth_empty, FALSE, TRUE,
                                adoptLocalItems ? TRUE : FALSE, TRUE, FALSE, client_.context(), scratch));
}

void WorkingCopyRecorder::reportAdministrativeName(const std::string& folder, const std::string& item)
{
    // The working copy's own ".svn" is no item; anything else of that name is the user's, and no
    // working copy can hold it.
    if (!ownership_.isWorkingCopyRoot(folder))
        reportLeftOut(item, "the name \".svn\" is kept for Subversion's own folders, which no repository can hold");
}

void WorkingCopyRecorder::addTracked(const std::string& path)
{
    ownership_.requireOurs({path});
    AprPool scratch(client_.pool());
    try {
        checkSvn(svn_client_add5(platform::canonicalPath(path).c_str(), svn_depth_empty, TRUE, TRUE, TRUE, TRUE,
                                 client_.context(), scratch));
    } catch (const platform::SvnError& error) {
        // A folder's addition ends with a look at its items, which stops on a name the library
        // cannot read; the folder is scheduled by then.
        if (!isUnreadableEntryError(error) || versionedKind(path) == NodeKind::None)
            throw;
    }
}

void WorkingCopyRecorder::addTree(const std::string& folder, const TrackFilter& tracks)
{
    std::vector<fs::path> children;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        children.push_back(entry->path());
    if (error) {
        reportSkipped(folder, "its items cannot be listed: " + error.message());
        return;
    }
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        const std::string text = child.string();
        if (child.filename() == ".svn") {
            reportAdministrativeName(folder, text);
            continue;
        }
        if (!tracks(text))
            continue;
        if (pathIsRealDirectory(text) && ownership_.isWorkingCopyRoot(text) && !ownership_.isOurs(text)) {
            userCheckoutLeftOut(text);
            continue;
        }
        if (addStorable(text) && pathIsRealDirectory(text))
            addTree(text, tracks);
    }
}

bool WorkingCopyRecorder::addStorable(const std::string& path)
{
    // Gone since it was listed: there is nothing to record, and its deletion is reported apart.
    if (!pathExistsOnDisk(path))
        return false;
    if (const std::optional<std::string> reason = whyNotStorable(path)) {
        reportLeftOut(path, *reason);
        return false;
    }
    try {
        addTracked(path);
        return true;
    } catch (const platform::SvnError& error) {
        if (needsRepair(error))
            throw;
        reportSkipped(path, error.what());
        return false;
    }
}

std::string WorkingCopyRecorder::highestUnversionedAncestor(const std::string& path) const
{
    std::string highest = path;
    for (std::string parent = parentOf(path); parent != highest && parent != "/"; parent = parentOf(parent)) {
        if (versionedKind(parent) != NodeKind::None)
            break;
        highest = parent;
    }
    return highest;
}

long WorkingCopyRecorder::addAndCommit(const std::string& path, const TrackFilter& tracks)
{
    const std::string top = highestUnversionedAncestor(path);
    // Gone since it was reported: its deletion is reported apart.
    if (!pathExistsOnDisk(path))
        return 0;
    if (const std::optional<std::string> reason = whyNotStorable(path)) {
        reportLeftOut(path, *reason);
        return 0;
    }
    addTracked(path);
    if (pathIsRealDirectory(path))
        addTree(path, tracks);
    return commitAdditions(top, message::added);
}

long WorkingCopyRecorder::commitWithoutVanished(std::vector<std::string> targets, const char* message)
{
    // A burst may remove more items while the first of them are taken back; each round takes
    // back at least one addition, so the rounds end.
    for (;;) {
        try {
            return commit(targets, true, message);
        } catch (const platform::SvnError& error) {
            if (!isVanishedAddition(error) || !takeBackVanishedAdditions(targets))
                throw;
        }
        std::erase_if(targets, [this](const std::string& target) { return versionedKind(target) == NodeKind::None; });
        if (targets.empty())
            return 0;
    }
}

bool WorkingCopyRecorder::takeBackVanishedAdditions(const std::vector<std::string>& targets)
{
    bool takenBack = false;
    for (const std::string& target : targets) {
        for (const std::string& path : topmostOf(differenceBelow(target).missing)) {
            // A recorded item that is gone is a deletion, committed as such by the catch-up.
            if (inRepository(path))
                continue;
            scheduleGoneItem(path);
            takenBack = true;
        }
    }
    return takenBack;
}

long WorkingCopyRecorder::commitAdditions(const std::string& top, const char* message)
{
    try {
        return commitWithoutVanished({top}, message);
    } catch (const platform::SvnError& error) {
        if (!isUnreadableEntryError(error))
            throw;
    }
    // An entry the library cannot read stops the commit of the whole tree: each item alone.
    std::vector<std::string> items = differenceBelow(top).added;
    if (!inRepository(top))
        items.push_back(top);
    std::optional<std::string> passingFailure;
    const long revision = commitEachApart(items, message, passingFailure);
    if (passingFailure)
        throw std::runtime_error(*passingFailure);
    return revision;
}

long WorkingCopyRecorder::commitIfModified(const std::string& path, const char* message)
{
    const long revision = commit({path}, false, message);
    if (revision != 0 || !hiddenRewrites_.hidesChange(path))
        return revision;
    // A change was reported, yet the working copy's note calls the file unchanged.
    HiddenRewriteCheck::makeNoteStale(path);
    return commit({path}, false, message);
}

long WorkingCopyRecorder::recordChanged(const std::string& path, const TrackFilter& tracks)
{
    if (!pathExistsOnDisk(path))
        return recordDeleted(path, tracks);
    if (hasChangedKind(path))
        return recordKindChange(path, tracks);
    const long settled = recordKindChangeAbove(path, tracks);
    const NodeKind kind = versionedKind(path);
    if (kind == NodeKind::None)
        return std::max(settled, tracks(path) ? addAndCommit(path, tracks) : 0);
    if (kind == NodeKind::Directory)
        return settled;
    return std::max(settled, commitIfModified(path, message::modified));
}

long WorkingCopyRecorder::recordCreated(const std::string& path, const TrackFilter& tracks)
{
    if (!pathExistsOnDisk(path) || !tracks(path))
        return 0;
    if (hasChangedKind(path))
        return recordKindChange(path, tracks);
    const long settled = recordKindChangeAbove(path, tracks);
    const NodeKind kind = versionedKind(path);
    if (kind == NodeKind::None)
        return std::max(settled, addAndCommit(path, tracks));
    if (kind == NodeKind::Directory) {
        // A recorded folder that comes back (moved out and in again, or made again) may have
        // lost, gained or changed items meanwhile: each is recorded as what happened to it.
        return std::max(settled, recordAllChanges(path, tracks));
    }
    return std::max(settled, commitIfModified(path, message::modified));
}

bool WorkingCopyRecorder::hasChangedKind(const std::string& path) const
{
    const NodeKind kind = versionedKind(path);
    return kind != NodeKind::None && pathExistsOnDisk(path) && (kind == NodeKind::Directory) != pathIsRealDirectory(path);
}

long WorkingCopyRecorder::recordKindChange(const std::string& path, const TrackFilter& tracks)
{
    // The working copy cannot hold the new kind over the old item: the old one's deletion is
    // recorded first, then the new one's addition.
    long revision = 0;
    const NodeKind kind = versionedKind(path);
    AprPool scratch(client_.pool());
    if (inRepository(path)) {
        scheduleDeletion({path});
        if (kind == NodeKind::Directory)
            update(path, true, false);
        revision = commit({path}, true, message::deleted);
    } else {
        ownership_.requireOurs({path});
        checkSvn(svn_client_revert4(stringArray({platform::canonicalPath(path)}, scratch), svn_depth_infinity,
                                    nullptr, FALSE, TRUE, TRUE, client_.context(), scratch));
    }
    if (!tracks(path))
        return revision;
    return std::max(revision, addAndCommit(path, tracks));
}

long WorkingCopyRecorder::recordKindChangeAbove(const std::string& path, const TrackFilter& tracks)
{
    // An item reported inside a new folder that replaced a recorded file of the same name.
    for (std::string parent = parentOf(path); parent != "/"; parent = parentOf(parent)) {
        const NodeKind kind = versionedKind(parent);
        if (kind == NodeKind::Directory)
            return 0;
        if (kind == NodeKind::File)
            return pathIsRealDirectory(parent) ? recordKindChange(parent, tracks) : 0;
    }
    return 0;
}

long WorkingCopyRecorder::recordDeleted(const std::string& path, const TrackFilter& tracks)
{
    // Deleted and made again: a folder is compared with what it held, as a creation does (the
    // deletions of its items may have been left to it).
    if (pathExistsOnDisk(path))
        return versionedKind(path) == NodeKind::File ? recordChanged(path, tracks) : recordCreated(path, tracks);
    const NodeKind scheduled = scheduleGoneItem(path);
    if (scheduled == NodeKind::None)
        return 0;
    if (scheduled == NodeKind::Directory)
        update(path, true, false);
    return commit({path}, true, message::deleted);
}

NodeKind WorkingCopyRecorder::scheduleGoneItem(const std::string& path)
{
    const NodeKind kind = versionedKind(path);
    if (kind == NodeKind::None)
        return NodeKind::None;
    if (!inRepository(path)) {
        ownership_.requireOurs({path});
        AprPool scratch(client_.pool());
        checkSvn(svn_client_revert4(stringArray({platform::canonicalPath(path)}, scratch), svn_depth_infinity,
                                    nullptr, FALSE, FALSE, FALSE, client_.context(), scratch));
        return NodeKind::None;
    }
    scheduleDeletion({path});
    return kind;
}

long WorkingCopyRecorder::commitGone(const std::vector<std::string>& gone, const std::vector<std::string>& folders,
                                     std::optional<std::string>& passingFailure)
{
    if (gone.empty())
        return 0;
    try {
        return commit(gone, true, message::deleted);
    } catch (const std::exception& error) {
        if (needsRepair(error))
            throw;
    }
    // A folder whose items were committed since its own last update is out of date: it is
    // brought up to date beneath its scheduled deletion, which writes nothing back.
    for (const std::string& folder : folders)
        update(folder, true, false);
    return commitCaughtUp(gone, true, message::deleted, passingFailure);
}

long WorkingCopyRecorder::recordRenamed(const std::string& newPath, const std::string& oldPath,
                                        const TrackFilter& tracks)
{
    if (!pathExistsOnDisk(newPath) || !tracks(newPath))
        return recordDeleted(oldPath, tracks);
    if (const std::optional<std::string> reason = whyNotStorable(newPath)) {
        reportSkipped(newPath, *reason);
        return recordDeleted(oldPath, tracks);
    }
    if (versionedKind(oldPath) == NodeKind::None || !inRepository(oldPath) || pathExistsOnDisk(oldPath))
        return std::max(recordDeleted(oldPath, tracks), recordCreated(newPath, tracks));
    // Renamed over a recorded item: that item was replaced, a folder with all it holds.
    if (versionedKind(newPath) != NodeKind::None)
        return std::max(recordDeleted(oldPath, tracks), recordCreated(newPath, tracks));

    const std::string parent = parentOf(newPath);
    if (versionedKind(parent) == NodeKind::None) {
        const std::string top = highestUnversionedAncestor(parent);
        addTracked(parent);
        commit({top}, true, message::added);
    }
    if (versionedKind(oldPath) == NodeKind::Directory)
        bringUpToDateWithoutRestoring(oldPath);
    moveRecords(oldPath, newPath);
    long revision = 0;
    try {
        scheduleDeletion(missingItemsBelow(newPath));
        revision = commit({oldPath, newPath}, true, message::moved);
    } catch (const std::exception&) {
        forgetMove(oldPath, newPath);
        throw;
    }
    // Items that came into the folder before it was renamed and were never reported under
    // either name.
    return std::max(revision, recordAllChanges(newPath, tracks));
}

void WorkingCopyRecorder::scheduleDeletion(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    ownership_.requireOurs(paths);
    AprPool scratch(client_.pool());
    checkSvn(svn_client_delete4(stringArray(canonicalPaths(paths), scratch), TRUE, TRUE, nullptr, nullptr, nullptr,
                                client_.context(), scratch));
}

void WorkingCopyRecorder::bringUpToDateWithoutRestoring(const std::string& folder)
{
    // An update writes back whatever is missing from disk, except beneath a scheduled deletion,
    // where it only brings the records up to date. Taking the deletion back keeps the disk too.
    scheduleDeletion({folder});
    update(folder, true, false);
    ownership_.requireOurs({folder});
    AprPool scratch(client_.pool());
    checkSvn(svn_client_revert4(stringArray({platform::canonicalPath(folder)}, scratch), svn_depth_infinity, nullptr,
                                FALSE, TRUE, FALSE, client_.context(), scratch));
}

void WorkingCopyRecorder::moveRecords(const std::string& oldPath, const std::string& newPath)
{
    // The user already moved the item on disk: only the working copy's records follow it.
    ownership_.requireOurs({oldPath, newPath});
    AprPool scratch(client_.pool());
    checkSvn(svn_client_move7(stringArray({platform::canonicalPath(oldPath)}, scratch),
                              platform::canonicalPath(newPath).c_str(), FALSE, FALSE, TRUE, TRUE, nullptr, nullptr,
                              nullptr, client_.context(), scratch));
}

void WorkingCopyRecorder::forgetMove(const std::string& oldPath, const std::string& newPath)
{
    if (!ownership_.isOurs(oldPath) || !ownership_.isOurs(newPath))
        return;
    AprPool scratch(client_.pool());
    svn_error_clear(svn_client_revert4(
        stringArray({platform::canonicalPath(newPath), platform::canonicalPath(oldPath)}, scratch),
        svn_depth_infinity, nullptr, FALSE, TRUE, TRUE, client_.context(), scratch));
}

WorkingCopyDifference WorkingCopyRecorder::differenceBelow(const std::string& path)
{
    return readDifference(client_, path, [this](const std::string& entry, const std::string& reason) {
        reportLeftOut(entry, reason);
    });
}

void WorkingCopyRecorder::reportLeftOut(const std::string& path, const std::string& reason)
{
    // The same entry is found again by every catch-up; the log names it once.
    if (toldLeftOut_.insert(path + '\n' + reason).second)
        reportSkipped(path, reason);
}

std::vector<std::string> WorkingCopyRecorder::missingItemsBelow(const std::string& path)
{
    return topmostOf(differenceBelow(path).missing);
}

std::vector<std::string> WorkingCopyRecorder::versionedItemsBelow(const std::string& path) const
{
    StatusCollector collector;
    client_.walkStatus(path, true, &collectStatus, &collector);
    return collector.versioned;
}

long WorkingCopyRecorder::forget(const std::string& path)
{
    const NodeKind kind = versionedKind(path);
    if (kind == NodeKind::None)
        return 0;
    if (kind == NodeKind::Directory)
        update(path, false, false);
    ownership_.requireOurs({path});
    AprPool scratch(client_.pool());
    checkSvn(svn_client_delete4(stringArray({platform::canonicalPath(path)}, scratch), TRUE, TRUE, nullptr, nullptr,
                                nullptr, client_.context(), scratch));
    return commit({path}, true, message::deleted);
}

WorkingCopyDifference WorkingCopyRecorder::withoutUserCheckouts(WorkingCopyDifference difference,
                                                               const std::string& folder)
{
    // A checkout inside the folder shows as one unversioned folder; what lies in it is not
    // walked. Each working copy met is asked about once.
    std::map<std::string, bool> usersByRoot;
    const auto isTheUsers = [&](const std::string& path) {
        const std::optional<platform::WorkingCopyRoot> root = ownership_.rootOf(path);
        if (!root)
            return false;
        auto known = usersByRoot.find(root->folder);
        if (known == usersByRoot.end())
            known = usersByRoot.emplace(root->folder, !ownership_.rule().isOwn(*root)).first;
        if (known->second && isSameOrBelow(root->folder, folder) && root->folder != folder)
            userCheckoutLeftOut(root->folder);
        return known->second;
    };
    for (std::vector<std::string>* items :
         {&difference.missing, &difference.unversioned, &difference.modified, &difference.kindChanged})
        std::erase_if(*items, isTheUsers);
    return difference;
}

void WorkingCopyRecorder::userCheckoutLeftOut(const std::string& checkout)
{
    if (reportUserCheckout_)
        reportUserCheckout_(checkout);
}

long WorkingCopyRecorder::recordAllChanges(const std::string& folder, const TrackFilter& tracks)
{
    const WorkingCopyDifference difference = withoutUserCheckouts(differenceBelow(folder), folder);
    std::optional<std::string> passingFailure;
    long revision = 0;
    for (const std::string& path : difference.kindChanged) {
        try {
            revision = std::max(revision, recordKindChange(path, tracks));
        } catch (const std::exception& error) {
            if (needsRepair(error))
                throw;
            reportSkipped(path, error.what());
            passingFailure = printablePath(path) + ": " + error.what();
        }
    }
    // Whatever is gone goes in one revision, with the deletions an earlier failure left scheduled.
    std::vector<std::string> gone = difference.deleted;
    std::vector<std::string> goneFolders;
    for (const std::string& path : topmostOf(difference.missing)) {
        try {
            const NodeKind scheduled = scheduleGoneItem(path);
            if (scheduled != NodeKind::None)
                gone.push_back(path);
            if (scheduled == NodeKind::Directory)
                goneFolders.push_back(path);
        } catch (const std::exception& error) {
            if (needsRepair(error))
                throw;
            reportSkipped(path, error.what());
            passingFailure = printablePath(path) + ": " + error.what();
        }
    }
    revision = std::max(revision, commitGone(topmostOf(std::move(gone)), goneFolders, passingFailure));
    // Additions left scheduled by an earlier failure are additions still.
    std::vector<std::string> added = difference.added;
    for (const std::string& path : difference.unversioned) {
        if (!tracks(path) || !addStorable(path))
            continue;
        if (pathIsRealDirectory(path))
            addTree(path, tracks);
        added.push_back(path);
    }
    // Each kind of change in a revision of its own, so that its message names what happened.
    revision = std::max(revision, commitCaughtUp(added, true, message::added, passingFailure));
    revision = std::max(revision, commitCaughtUp(difference.modified, false, message::modified, passingFailure));
    // What failed for a passing reason (a full disk, a repository out of reach) is left for
    // the next catch-up, which the caller asks for.
    if (passingFailure)
        throw std::runtime_error("not everything could be recorded: " + *passingFailure);
    return revision;
}

long WorkingCopyRecorder::commitCaughtUp(const std::vector<std::string>& items, bool recursive, const char* message,
                                         std::optional<std::string>& passingFailure)
{
    if (items.empty())
        return 0;
    try {
        return recursive ? commitWithoutVanished(items, message) : commit(items, false, message);
    } catch (const std::exception& error) {
        if (needsRepair(error))
            throw;
        // Some item cannot be committed (gone or unreadable since it was added, or a folder
        // holding a name the library cannot read): each item on its own, so that only that
        // one stays out.
    }
    std::vector<std::string> apart = items;
    for (const std::string& path : items)
        if (recursive && pathIsRealDirectory(path))
            for (const std::string& item : differenceBelow(path).added)
                apart.push_back(item);
    return commitEachApart(apart, message, passingFailure);
}

long WorkingCopyRecorder::commitEachApart(std::vector<std::string> items, const char* message,
                                          std::optional<std::string>& passingFailure)
{
    // Parents before their children: a new folder must be in the repository before its items.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    long revision = 0;
    for (const std::string& path : items) {
        try {
            // A folder committed through its parent took its items' schedules along.
            if (versionedKind(path) == NodeKind::None && pathExistsOnDisk(path))
                addTracked(path);
            revision = std::max(revision, commitItemAlone(path, message));
        } catch (const std::exception& error) {
            if (needsRepair(error))
                throw;
            const bool onDisk = pathExistsOnDisk(path);
            // An addition whose item is gone again has nothing left to record; a recorded item
            // gone from disk is a deletion, whose failure passes.
            if (!onDisk && !inRepository(path)) {
                unscheduleAddition(path);
                continue;
            }
            const std::optional<std::string> ownReason = onDisk ? whyNotStorable(path) : std::nullopt;
            reportSkipped(path, ownReason.value_or(error.what()));
            if (!ownReason && !isUnreadableEntry(error))
                passingFailure = printablePath(path) + ": " + error.what();
            unscheduleAddition(path);
        }
    }
    return revision;
}

long WorkingCopyRecorder::commitItemAlone(const std::string& path, const char* message)
{
    try {
        // A folder's deletion cannot be committed without its items'.
        return commit({path}, !pathExistsOnDisk(path), message);
    } catch (const platform::SvnError& error) {
        if (!pathIsRealDirectory(path) || !isUnreadableEntryError(error))
            throw;
    }
    return addFolderThroughRepository(path, message);
}

long WorkingCopyRecorder::addFolderThroughRepository(const std::string& folder, const char* message)
{
    // Even alone, a new folder that holds a name the library cannot read is not committed (the
    // commit reads the folder): it is made in the repository and taken into the working copy
    // from there, over the items on disk, which stay as they are. Its items lose their
    // schedules on the way; the caller schedules them again.
    AprPool scratch(client_.pool());
    const std::string canonical = platform::canonicalPath(folder);
    scheduleDeletion({folder}); // of an addition: takes the schedules back, reading no folder
    client_.commitWith(message);
    checkSvn(svn_client_mkdir4(stringArray({repository_.urlOf(folder)}, scratch), FALSE, nullptr,
                               client_.commitCallback(), client_.commitBaton(), client_.context(), scratch));
    const long revision = client_.committedRevision();
    const svn_opt_revision_t head = headRevision();
    apr_array_header_t* revisions = nullptr;
    ownership_.requireOurs({folder});
    svn_error_t* error = svn_client_update4(&revisions, stringArray({canonical}, scratch), &head, svn_depth_infinity,
                                            TRUE, TRUE, TRUE, TRUE, FALSE, client_.context(), scratch);
    // As a checkout, the update ends with a look at the folder's items that stops on that name.
    if (error && versionedKind(folder) == NodeKind::Directory
        && isUnreadableEntryError(platform::SvnError(error))) {
        svn_error_clear(error);
        error = SVN_NO_ERROR;
    }
    checkSvn(error);
    return revision;
}

void WorkingCopyRecorder::unscheduleAddition(const std::string& path)
{
    // Only a plain addition is taken back, and its items stay on disk: a modified file is never
    // reverted, which would overwrite the user's own version.
    if (versionedKind(path) == NodeKind::None || inRepository(path) || !ownership_.isOurs(path))
        return;
    AprPool scratch(client_.pool());
    svn_error_clear(svn_client_revert4(stringArray({platform::canonicalPath(path)}, scratch), svn_depth_infinity,
                                       nullptr, FALSE, FALSE, TRUE, client_.context(), scratch));
}

long WorkingCopyRecorder::addTag(const std::string& path, const std::string& text)
{
    if (versionedKind(path) == NodeKind::None || !inRepository(path))
        return 0;
    const std::vector<std::string> items = versionedItemsBelow(path);
    if (items.empty())
        return 0;
    // A folder's property can only be committed when the folder itself is up to date.
    for (const std::string& item : items)
        if (versionedKind(item) == NodeKind::Directory)
            update(item, false, false);
    const std::string value = std::to_string(repository_.youngest()) + ":" + text;
    ownership_.requireOurs(items);
    AprPool scratch(client_.pool());
    checkSvn(svn_client_propset_local(tagProperty, svn_string_ncreate(value.data(), value.size(), scratch),
                                      stringArray(items, scratch), svn_depth_empty, FALSE, nullptr,
                                      client_.context(), scratch));
    return commit(items, false, message::tagged, {{tagProperty, text}});
}

RestoreOutcome WorkingCopyRecorder::restore(const std::string& path, long revision)
{
    return restore_.restore(path, revision);
}

long WorkingCopyRecorder::attach(const std::string& folder, const TrackFilter& tracks)
{
    const bool hadAdministration = pathExistsOnDisk((fs::path(folder) / ".svn").string());
    try {
        return attachOnce(folder, tracks);
    } catch (const std::exception&) {
        // A working copy left behind would keep the folder from ever being tracked.
        if (!hadAdministration)
            removeAdministration(folder);
        throw;
    }
}

void WorkingCopyRecorder::removeAdministration(const std::string& folder)
{
    client_.forgetWorkingCopies();
    // Only the folder's own working copy goes, checked and removed through the one descriptor of
    // the folder: a checkout of the user's there, or one swapped in meanwhile, stays as it is.
    const std::string where = checkoutPath(folder);
    const platform::FileDescriptor opened(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        // Gone, or no longer a folder: nothing of a working copy is left there.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return;
        throw std::system_error(errno, std::generic_category(), "cannot open " + where);
    }
    // One the server made goes also where its database cannot be read.
    const auto madeHere = [&](int administration) { return ownership_.madeHere(administration, where).has_value(); };
    const platform::AdministrationRemoval removal =
        platform::removeOwnAdministration(ownership_.rule(), opened.get(), where, madeHere);
    using Outcome = platform::AdministrationRemoval::Outcome;
    if (removal.outcome == Outcome::Failed)
        throw std::runtime_error("cannot remove the working copy of " + where + ": " + removal.reason);
    if (removal.outcome != Outcome::NotOurs)
        made_.forget(where);
}

long WorkingCopyRecorder::attachOnce(const std::string& folder, const TrackFilter& tracks)
{
    // A folder in the user's own checkout stays theirs: nothing is made in the repository either.
    // One the server made there and cannot use any more (a tracking stopped before its working
    // copy could go) is made anew.
    if (const std::optional<platform::WorkingCopyRoot> root = ownership_.rootOf(folder);
        root && !ownership_.rule().isOwn(*root)) {
        if (root->folder != checkoutPath(folder) || !ownership_.madeHere(root->folder))
            throw ForeignWorkingCopyError(folder, root->folder);
        removeAdministration(folder);
    }
    AprPool scratch(client_.pool());
    const std::string url = repository_.urlOf(folder);
    if (!inRepository(folder)) {
        client_.commitWith(message::trackingStarted);
        checkSvn(svn_client_mkdir4(stringArray({url}, scratch), TRUE, nullptr, client_.commitCallback(),
                                   client_.commitBaton(), client_.context(), scratch));
    }
    if (versionedKind(folder) != NodeKind::Directory)
        checkOut(folder);
    addTree(folder, tracks);
    return commitAdditions(folder, message::added);
}

long WorkingCopyRecorder::detach(const std::string& folder)
{
    long revision = 0;
    if (inRepository(folder)) {
        AprPool scratch(client_.pool());
        client_.commitWith(message::trackingStopped);
        checkSvn(svn_client_delete4(stringArray({repository_.urlOf(folder)}, scratch), TRUE, FALSE, nullptr,
                                    client_.commitCallback(), client_.commitBaton(), client_.context(), scratch));
        revision = client_.committedRevision();
    }
    removeAdministration(folder);
    return revision;
}

long WorkingCopyRecorder::checkOutAgain(const std::string& folder)
{
    if (!inRepository(folder))
        return 0;
    client_.forgetWorkingCopies();
    fs::create_directories(folder);
    return checkOut(folder);
}

long WorkingCopyRecorder::checkOut(const std::string& folder)
{
    // A checkout inside the user's own working copy would write into it.
    if (const std::optional<platform::WorkingCopyRoot> root = ownership_.rootOf(checkoutPath(folder)))
        throw ForeignWorkingCopyError(folder, root->folder);
    AprPool scratch(client_.pool());
    const svn_opt_revision_t head = headRevision();
    svn_revnum_t checkedOut = 0;
    try {
        checkSvn(svn_client_checkout3(&checkedOut, repository_.urlOf(folder).c_str(), checkoutPath(folder).c_str(),
                                      &head, &head, svn_depth_infinity, TRUE, TRUE, client_.context(), scratch));
    } catch (const platform::SvnError& error) {
        // The checkout ends with a look at what the folder already holds, which stops on an
        // entry the library cannot read; the working copy stands by then.
        if (!isUnreadableEntryError(error) || versionedKind(folder) != NodeKind::Directory)
            throw;
        checkedOut = repository_.youngest();
    }
    made_.made(checkoutPath(folder), repository_.uuid(), repositoryPathOf(folder));
    return checkedOut;
}

void WorkingCopyRecorder::relocate(const std::string& folder, const std::string& fromUrl, const std::string& toUrl)
{
    ownership_.requireOurs({folder});
    AprPool scratch(client_.pool());
    checkSvn(svn_client_relocate2(platform::canonicalPath(folder).c_str(), fromUrl.c_str(), toUrl.c_str(), TRUE,
                                  client_.context(), scratch));
}

} // namespace hubworks
