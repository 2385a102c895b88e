/*
 * Brings an item back to how it was at an earlier revision and commits that as a restore. A file's
 * old content is exported to a staging folder and moved into place only if the working copy still
 * shows no change there. A folder is first checked for untracked items that a deletion would take
 * and for anything unrecorded; it is then walked over the difference between the newest and the
 * older revision, one item at a time. An item missing from the newest revision is copied back from
 * history. Refusals and partial restores log one ERROR line and carry the same reason in the
 * RestoreOutcome, and whatever was replaced is committed, even when an exception cuts the walk
 * short.
 */
#include "hubworks/WorkingCopyRestore.h"

#include "hubworks/DiskItem.h"
#include "hubworks/ItemHistory.h"
#include "hubworks/StagingFolder.h"
#include "hubworks/StorablePath.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyDifference.h"
#include "hubworks/WorkingCopyRecorder.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnPath.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <algorithm>
#include <filesystem>
#include <svn_client.h>
#include <svn_error_codes.h>
#include <svn_wc.h>

namespace hubworks {

namespace fs = std::filesystem;
using platform::AprPool;
using platform::checkSvn;

namespace {

constexpr const char* changedMeanwhile = "it was changed while the restore ran";
constexpr const char* holdsUntracked = "it holds items that are not in the history";

// Zero-initialised so that no other member of the revision holds stray bits; only the kind and the
// number are set.
svn_opt_revision_t numberedRevision(long number)
{
    svn_opt_revision_t revision{};
    revision.kind = svn_opt_revision_number;
    revision.value.number = number;
    return revision;
}

// The first item below a folder that is not in the working copy (unversioned or ignored).
svn_error_t* collectFirstUntracked(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t*)
{
    // The baton is a std::string that stays empty until the first unversioned or ignored item is
    // found; later matches leave it as it is.
    auto* first = static_cast<std::string*>(baton);
    if (first->empty()
        && (status->node_status == svn_wc_status_unversioned || status->node_status == svn_wc_status_ignored))
        *first = path;
    return SVN_NO_ERROR;
}

// The first item whose disk state is not what the working copy recorded: changed, added, gone,
// of another kind, or never recorded at all.
svn_error_t* collectFirstChange(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t*)
{
    auto* first = static_cast<std::string*>(baton);
    // Any status other than normal or none counts, so unversioned and ignored items are taken as
    // changes too.
    if (first->empty() && status->node_status != svn_wc_status_normal && status->node_status != svn_wc_status_none)
        *first = path;
    return SVN_NO_ERROR;
}

// The paths (relative to the compared folder) that differ between two revisions.
svn_error_t* collectChangedPath(const svn_client_diff_summarize_t* difference, void* baton, apr_pool_t*)
{
    // Only properties changed (a tag): there is nothing to bring back.
    if (difference->path[0] != '\0' && difference->summarize_kind != svn_client_diff_summarize_kind_normal)
        static_cast<std::vector<std::string>*>(baton)->emplace_back(difference->path);
    return SVN_NO_ERROR;
}

// Makes the path printable and wide, as the logger expects.
std::wstring shown(const std::string& path) { return StringUtil::convertFromUTF8(printablePath(path)); }

RestoreOutcome refused(const std::string& path, const std::string& reason)
{
    // One ERROR line per refusal; the caller gets the same reason text in the outcome.
    Logger::getInstance()->errorf(L"WorkingCopyRecorder", L"Cannot restore %s: %s", shown(path).c_str(),
                                  StringUtil::convertFromUTF8(reason).c_str());
    return {RestoreOutcome::Result::Refused, reason};
}

RestoreOutcome wouldReplace(const std::string& path, const std::string& item)
{
    return refused(path, "it would replace " + printablePath(item) + ", which is not in the history");
}

std::string leftAsItIs(const std::string& item, const char* why)
{
    return printablePath(item) + " was left as it is: " + why;
}

RestoreOutcome restoredInPart(const std::string& folder, const std::string& reason)
{
    Logger::getInstance()->errorf(L"WorkingCopyRecorder", L"Restored %s only in part: %s", shown(folder).c_str(),
                                  StringUtil::convertFromUTF8(reason).c_str());
    return {RestoreOutcome::Result::RestoredInPart, reason};
}

// Restoring across a kind change would replace a whole folder or put one where a file is: that
// is the restore of the parent folder, with its checks.
std::string kindChangeReason(NodeKind now)
{
    return now == NodeKind::Directory ? "it is a folder now; restore its parent folder"
                                      : "it is a file now; restore its parent folder";
}

// Compares with top + "/" so that a sibling sharing a prefix is not taken as below it. For
// example, "x/a/f" is below "x/a", while "x/ab" and "x/a" itself are not.
bool isBelowAny(const std::string& item, const std::vector<std::string>& tops)
{
    return std::any_of(tops.begin(), tops.end(),
                       [&](const std::string& top) { return item.compare(0, top.size() + 1, top + "/") == 0; });
}

} // namespace

WorkingCopyRestore::WorkingCopyRestore(SvnClient& client, const Repository& repository, WorkingCopyRecorder& recorder,
                                       StagingRecords staging)
    : client_(client), repository_(repository), recorder_(recorder), staging_(std::move(staging))
{
}

RestoreOutcome WorkingCopyRestore::restore(const std::string& path, long revision)
{
    // The kind at the asked revision; None means there is nothing to bring back.
    const NodeKind then = repository_.kindOf(path, revision);
    if (then == NodeKind::None)
        return refused(path, "it was not in the history at revision " + std::to_string(revision));
    // The item must be versioned, in the newest revision and on disk to be restored in place.
    // Otherwise it is brought back as a deleted item.
    if (recorder_.versionedKind(path) != NodeKind::None && recorder_.inRepository(path) && pathExistsOnDisk(path))
        return restoreExisting(path, then, revision);
    return restoreDeleted(path, then, revision);
}

RestoreOutcome WorkingCopyRestore::restoreExisting(const std::string& path, NodeKind kind, long revision)
{
    // A kind that differs between the newest revision and the asked one is refused, because only
    // the parent's restore checks a whole subtree.
    if (const NodeKind now = repository_.kindOf(path, repository_.youngest()); now != kind)
        return refused(path, kindChangeReason(now));
    if (kind == NodeKind::Directory)
        return restoreFolder(path, revision);
    if (const std::string changed = replaceContent(path, revision); !changed.empty())
        return refused(path, leftAsItIs(changed, changedMeanwhile));
    // Commits only if the new content actually differs from the working copy's note.
    recorder_.commitIfModified(path, message::restored);
    return {RestoreOutcome::Result::Restored, {}};
}

// The folder is brought back item by item, each checked right before it is replaced, and
// nothing is ever taken back: a write that lands while the restore runs stays on disk, and what
// was restored before it is recorded, without the write.
RestoreOutcome WorkingCopyRestore::restoreFolder(const std::string& folder, long revision)
{
    // Both checks run before anything is written, so a refusal here leaves the folder untouched.
    std::string lost = untrackedItemDeletedByRestore(folder, revision);
    if (lost.empty())
        lost = firstUnrecordedItemBelow(folder);
    if (!lost.empty())
        return wouldReplace(folder, lost);
    // Runs after the checks and before the first replacement.
    if (checked_)
        checked_(folder);
    std::vector<std::string> replaced;
    std::string left;
    try {
        const long newest = repository_.youngest();
        std::vector<std::string> replacedWhole;
        // The items come sorted, so a folder precedes everything below it. Once a folder changes
        // kind it is replaced whole, and copyFromHistory brings its contents with it, so the items
        // below it are skipped.
        for (const std::string& item : itemsChangedSince(folder, newest, revision)) {
            if (isBelowAny(item, replacedWhole))
                continue;
            const NodeKind now = repository_.kindOf(item, newest);
            const NodeKind then = repository_.kindOf(item, revision);
            if (now != then)
                replacedWhole.push_back(item);
            // The first item that must be left as it is stops the walk. What was replaced before
            // it is still committed below.
            left = restoreItem(item, now, then, revision, replaced);
            if (!left.empty())
                break;
        }
    } catch (const std::exception&) {
        // Commits what was replaced before the failure, then rethrows the original error.
        commitReplacedSoFar(folder, replaced);
        throw;
    }
    commitReplaced(replaced);
    if (left.empty())
        return {RestoreOutcome::Result::Restored, {}};
    // No replacement at all counts as a refusal, while some replacements count as a partial
    // restore.
    if (replaced.empty())
        return refused(folder, left);
    return restoredInPart(folder, left);
}

long WorkingCopyRestore::commitReplaced(const std::vector<std::string>& replaced)
{
    // Only what the restore replaced: a write elsewhere in the folder meanwhile is recorded as a
    // change of its own.
    if (replaced.empty())
        return 0;
    // Recursive, so a folder copied back from history is committed with its contents.
    return recorder_.commit(replaced, true, message::restored);
}

void WorkingCopyRestore::commitReplacedSoFar(const std::string& folder, const std::vector<std::string>& replaced)
{
    // A failure of this commit is only logged at debug level, so that the exception from the walk
    // is the one that propagates.
    try {
        commitReplaced(replaced);
    } catch (const std::exception& error) {
        Logger::getInstance()->debugf(L"WorkingCopyRecorder", L"What was restored of %s is left to the catch-up: %s",
                                      shown(folder).c_str(), StringUtil::convertFromUTF8(error.what()).c_str());
    }
}

std::vector<std::string> WorkingCopyRestore::itemsChangedSince(const std::string& folder, long newest,
                                                               long revision) const
{
    // Diffs from the newest revision to the older one, which lists what must change to go back.
    // Each relative path is then joined to the folder on disk.
    AprPool scratch(client_.pool());
    const std::string url = repository_.urlOf(folder);
    const svn_opt_revision_t from = numberedRevision(newest);
    const svn_opt_revision_t to = numberedRevision(revision);
    std::vector<std::string> relative;
    checkSvn(svn_client_diff_summarize2(url.c_str(), &from, url.c_str(), &to, svn_depth_infinity, TRUE, nullptr,
                                        &collectChangedPath, &relative, client_.context(), scratch));
    std::vector<std::string> items;
    items.reserve(relative.size());
    for (const std::string& path : relative)
        items.push_back((fs::path(folder) / path).string());
    // A replaced item is named twice: as deleted and as added.
    std::sort(items.begin(), items.end());
    // Sorting also puts each parent before its children, which restoreFolder relies on.
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

std::string WorkingCopyRestore::restoreItem(const std::string& item, NodeKind now, NodeKind then, long revision,
                                            std::vector<std::string>& replaced)
{
    // A file in both revisions only has its content replaced.
    if (now == NodeKind::File && then == NodeKind::File) {
        if (const std::string changed = replaceContent(item, revision); !changed.empty())
            return leftAsItIs(changed, changedMeanwhile);
        replaced.push_back(item);
        return {};
    }
    if (now == then)
        return {}; // a folder in both: its items come on their own
    // Whatever stands there now is deleted through the working copy first, in its own check.
    if (now != NodeKind::None) {
        if (std::string left = removeRecorded(item); !left.empty())
            return left;
        replaced.push_back(item);
    }
    if (then != NodeKind::None) {
        // The item was just removed, or did not exist in the newest revision, so anything at the
        // path now was written meanwhile.
        if (pathExistsOnDisk(item))
            return leftAsItIs(item, changedMeanwhile);
        copyFromHistory(item, revision);
        // A kind change already pushed the item when it was removed, so it is not listed twice.
        if (replaced.empty() || replaced.back() != item)
            replaced.push_back(item);
    }
    return {};
}

std::string WorkingCopyRestore::replaceContent(const std::string& path, long revision)
{
    // The export overwrites, skips externals and keeps keywords unexpanded, so the staged item
    // holds the stored content.
    recorder_.ownership().requireOurs({path});
    StagingFolder staging(path, staging_);
    AprPool scratch(client_.pool());
    const svn_opt_revision_t then = numberedRevision(revision);
    svn_revnum_t exported = 0;
    checkSvn(svn_client_export5(&exported, repository_.urlOf(path).c_str(), staging.item().c_str(), &then, &then,
                                TRUE, TRUE, TRUE, svn_depth_infinity, nullptr, client_.context(), scratch));
    // Checked after the export and right before the move, so that a write landing during the
    // export is not overwritten.
    if (std::string changed = firstChangeSinceRecorded(path); !changed.empty())
        return changed;
    staging.moveIntoPlace();
    return {};
}

std::string WorkingCopyRestore::removeRecorded(const std::string& path)
{
    // Any change below the item stops its removal before the library is asked.
    if (const std::string changed = firstChangeSinceRecorded(path); !changed.empty())
        return leftAsItIs(changed, changedMeanwhile);
    // The kind is read before the deletion.
    const bool folder = recorder_.versionedKind(path) == NodeKind::Directory;
    recorder_.ownership().requireOurs({path});
    AprPool scratch(client_.pool());
    try {
        // Not forced: the library itself refuses an item changed or holding anything unrecorded.
        checkSvn(svn_client_delete4(stringArray({platform::canonicalPath(path)}, scratch), FALSE, FALSE, nullptr,
                                    nullptr, nullptr, client_.context(), scratch));
    } catch (const platform::SvnError& error) {
        // The library's two refusals become reasons to leave the item as it is; any other error
        // propagates.
        if (error.hasCause(SVN_ERR_CLIENT_MODIFIED))
            return leftAsItIs(path, changedMeanwhile);
        if (error.hasCause(SVN_ERR_UNVERSIONED_RESOURCE))
            return leftAsItIs(path, holdsUntracked);
        throw;
    }
    // Brings the deleted folder up to date beneath its scheduled deletion, where the update writes
    // nothing back, so its deletion can be committed.
    if (folder)
        recorder_.update(path, true, false);
    return {};
}

std::string WorkingCopyRestore::firstChangeSinceRecorded(const std::string& path) const
{
    std::string first;
    // An empty result means the working copy shows nothing changed at or below the path.
    client_.walkStatus(path, false, &collectFirstChange, &first);
    return first;
}

std::string WorkingCopyRestore::firstUnrecordedItemBelow(const std::string& folder)
{
    // The restore goes back from the newest revision: whatever differs from it on disk (a
    // write since the restore recorded the folder, a kind change) would be overwritten.
    const WorkingCopyDifference difference = recorder_.differenceBelow(folder);
    // Kind changes come first, then modified, added and deleted items; the first item of the first
    // non-empty list is returned.
    if (!difference.kindChanged.empty())
        return difference.kindChanged.front();
    for (const std::vector<std::string>* unrecorded : {&difference.modified, &difference.added, &difference.deleted})
        if (!unrecorded->empty())
            return unrecorded->front();
    return {};
}

std::string WorkingCopyRestore::untrackedItemDeletedByRestore(const std::string& folder, long revision) const
{
    // Going back deletes whole every subfolder the older revision lacks, with whatever the
    // job never recorded in it.
    for (const std::string& item : recorder_.versionedItemsBelow(folder)) {
        // Only folders that are on disk, in the newest revision and absent at the older revision
        // are deleted whole by going back.
        if (!pathIsRealDirectory(item) || repository_.kindOf(item, revision) != NodeKind::None
            || !recorder_.inRepository(item))
            continue;
        std::string first;
        client_.walkStatus(item, false, &collectFirstUntracked, &first);
        if (!first.empty())
            return first;
    }
    return {};
}

RestoreOutcome WorkingCopyRestore::restoreDeleted(const std::string& path, NodeKind kind, long revision)
{
    // A real folder in the item's place is never replaced: a file is refused as a kind change, and
    // a folder as something not in the history.
    if (pathIsRealDirectory(path))
        return refused(path, kind == NodeKind::File ? kindChangeReason(NodeKind::Directory)
                                                    : "a folder that is not in the history stands in its place");
    recorder_.ownership().requireOurs({path});
    AprPool scratch(client_.pool());
    const std::string canonical = platform::canonicalPath(path);
    // Anything else at the path, such as a file the job lost track of, is removed so the copy can
    // land.
    if (pathExistsOnDisk(path))
        fs::remove(path);
    // Drops any schedule left on the item so that the copy can add it again.
    if (recorder_.versionedKind(path) != NodeKind::None)
        checkSvn(svn_client_revert4(stringArray({canonical}, scratch), svn_depth_infinity, nullptr, FALSE, FALSE,
                                    FALSE, client_.context(), scratch));
    // Read before the copy, which creates and adds missing parents, so the commit at this top
    // takes the whole new chain along.
    const std::string top = recorder_.highestUnversionedAncestor(path);
    copyFromHistory(path, revision);
    recorder_.commit({top}, true, message::restored);
    return {RestoreOutcome::Result::Restored, {}};
}

void WorkingCopyRestore::copyFromHistory(const std::string& path, long revision)
{
    recorder_.ownership().requireOurs({path});
    AprPool scratch(client_.pool());
    const svn_opt_revision_t then = numberedRevision(revision);
    auto* source = static_cast<svn_client_copy_source_t*>(apr_pcalloc(scratch, sizeof(svn_client_copy_source_t)));
    source->path = apr_pstrdup(scratch, repository_.urlOf(path).c_str());
    // Peg and operative revision are the same, so this is the item as it was at that URL in that
    // revision. `then` outlives the copy call that reads it.
    source->revision = &then;
    source->peg_revision = &then;
    apr_array_header_t* sources = apr_array_make(scratch, 1, sizeof(svn_client_copy_source_t*));
    APR_ARRAY_PUSH(sources, svn_client_copy_source_t*) = source;
    // The copy does not go in as a child, makes missing parents and ignores externals.
    checkSvn(svn_client_copy7(sources, platform::canonicalPath(path).c_str(), FALSE, TRUE, TRUE, FALSE, FALSE,
                              nullptr, nullptr, nullptr, nullptr, client_.context(), scratch));
}

} // namespace hubworks
