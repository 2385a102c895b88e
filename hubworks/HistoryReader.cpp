/*
 * Reads the repository side of a tracked item. log asks for one range from HEAD down to 0, and
 * LogCollector receives the revisions newest first. For each one it turns the entry into a
 * LogRevision and moves its notion of the item's name back through copies. tags filters that same
 * log. exportItem writes an old version through a staging folder. isInSync walks the working copy
 * status and folds every item into one flag.
 */
#include "hubworks/HistoryReader.h"

#include "hubworks/FolderPath.h"

#include "hubworks/StagingFolder.h"

#include "platform/svn/SvnError.h"
#include "platform/svn/SvnPath.h"

#include <algorithm>
#include <apr_hash.h>
#include <set>
#include <svn_client.h>
#include <svn_hash.h>
#include <svn_props.h>
#include <svn_time.h>

namespace hubworks {

using platform::AprPool;
using platform::checkSvn;

namespace {

// Any letter other than A, D or R, M included, counts as modified.
int actionDigit(char action)
{
    switch (action) {
    case 'A': return ActionAdded;
    case 'D': return ActionDeleted;
    case 'R': return ActionReplaced;
    default: return ActionModified;
    }
}

// Gives empty text when the table or the property is missing. `present`, when given, tells an
// empty value apart from a missing one.
std::string revisionProperty(apr_hash_t* properties, const char* name, bool* present = nullptr)
{
    const svn_string_t* value = properties ? static_cast<const svn_string_t*>(svn_hash_gets(properties, name)) : nullptr;
    if (present)
        *present = value != nullptr;
    return value ? std::string(value->data, value->len) : std::string();
}

// Follows one item back through its history while the log arrives newest first.
struct LogCollector {
    // Used only to list what a copied folder holds, through visitTree.
    const Repository* repository;
    std::string current; // the item's path as of the revision being received
    std::vector<LogRevision> revisions;

    // Each call keeps the entry's changes under `current`, then sets `current` to the name the
    // item had before this revision. The next, older entry is then matched against that older
    // name.
    void receive(const svn_log_entry_t* entry, apr_pool_t* pool)
    {
        // Such an entry adds no revision and leaves `current` as it was.
        if (!SVN_IS_VALID_REVNUM(entry->revision))
            return;
        LogRevision revision;
        revision.revision = entry->revision;
        revision.message = revisionProperty(entry->revprops, SVN_PROP_REVISION_LOG);
        revision.author = revisionProperty(entry->revprops, SVN_PROP_REVISION_AUTHOR);
        revision.tag = revisionProperty(entry->revprops, tagProperty, &revision.hasTag);
        const std::string date = revisionProperty(entry->revprops, SVN_PROP_REVISION_DATE);
        apr_time_t time = 0;
        // Only a date that parses sets revision.date, in whole seconds.
        if (!date.empty() && !svn_time_from_cstring(&time, date.c_str(), pool))
            revision.date = apr_time_sec(time);

        // With no copy covering the item, its name stays the same for older entries.
        std::string earlierName = current;
        std::size_t renamedLength = 0;
        std::vector<ChangedPath> copiedFolders;
        // Revision 0 (in the history of the repository root) changed nothing and has no list.
        apr_hash_index_t* first = entry->changed_paths2 ? apr_hash_first(pool, entry->changed_paths2) : nullptr;
        for (apr_hash_index_t* it = first; it; it = apr_hash_next(it)) {
            const std::string path = static_cast<const char*>(apr_hash_this_key(it));
            const auto* change = static_cast<const svn_log_changed_path2_t*>(apr_hash_this_val(it));
            const bool copied = change->copyfrom_path && SVN_IS_VALID_REVNUM(change->copyfrom_rev);
            // A copy onto the item or onto a folder holding it means the item came from
            // copyfrom_path. Of several such copies the longest target, the one nearest the item,
            // wins. Example: current /a/b/f with /a/b copied from /old gives earlierName /old/f.
            if (copied && isSameOrBelow(current, path) && path.size() >= renamedLength) {
                renamedLength = path.size();
                earlierName = std::string(change->copyfrom_path) + current.substr(path.size());
            }
            // Changes outside the item served only the name search above.
            if (!isSameOrBelow(path, current))
                continue;
            ChangedPath changed{path, actionDigit(change->action), {}, 0};
            if (copied) {
                changed.copyFromPath = change->copyfrom_path;
                changed.copyFromRevision = change->copyfrom_rev;
                // Folders copied with history are kept so their contents can be listed too.
                if (change->node_kind == svn_node_dir)
                    copiedFolders.push_back(changed);
            }
            revision.changes.push_back(changed);
        }
        // Runs before the sort, so the added items sort in among the listed changes.
        addItemsOfCopiedFolders(revision, copiedFolders);
        std::sort(revision.changes.begin(), revision.changes.end(),
                  [](const ChangedPath& a, const ChangedPath& b) { return a.path < b.path; });
        revisions.push_back(std::move(revision));
        // Applied last, because this revision's paths still carry the newer name.
        current = earlierName;
    }

    // Lists each item of each copied folder at this revision as ActionCarriedByCopy. An item is
    // skipped when the revision already lists its path, and `listed` also keeps overlapping copied
    // folders from listing an item twice.
    void addItemsOfCopiedFolders(LogRevision& revision, const std::vector<ChangedPath>& folders) const
    {
        std::set<std::string> listed;
        for (const ChangedPath& change : revision.changes)
            listed.insert(change.path);
        for (const ChangedPath& folder : folders)
            repository->visitTree(folder.path, revision.revision, [&](const std::string& item, NodeKind) {
                if (listed.insert(item).second)
                    revision.changes.push_back({item, ActionCarriedByCopy, {}, 0});
            });
    }
};

// A platform::SvnError thrown while listing a copied folder becomes an svn error with the same
// status and text, so the log stops with that error rather than an exception passing through the C
// library.
svn_error_t* receiveLogEntry(void* baton, svn_log_entry_t* entry, apr_pool_t* pool)
{
    try {
        static_cast<LogCollector*>(baton)->receive(entry, pool);
    } catch (const platform::SvnError& error) {
        return svn_error_create(error.aprStatus(), nullptr, error.what());
    }
    return SVN_NO_ERROR;
}

// Starts in sync; judgeStatus only ever clears inSync and never sets it back.
struct SyncCollector {
    const TrackFilter* tracks;
    bool inSync = true;
};

svn_error_t* judgeStatus(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t*)
{
    auto* collector = static_cast<SyncCollector*>(baton);
    // Normal, none, ignored and external items leave the answer alone. An unversioned item counts
    // only when the track filter takes its path. Every other status, such as modified, missing,
    // added or conflicted, breaks sync.
    switch (status->node_status) {
    case svn_wc_status_normal:
    case svn_wc_status_none:
    case svn_wc_status_ignored:
    case svn_wc_status_external:
        break;
    case svn_wc_status_unversioned:
        if ((*collector->tracks)(path))
            collector->inSync = false;
        break;
    default:
        collector->inSync = false;
    }
    return SVN_NO_ERROR;
}

// `number` matters only for svn_opt_revision_number.
svn_opt_revision_t revisionOf(svn_opt_revision_kind kind, long number = 0)
{
    svn_opt_revision_t revision{};
    revision.kind = kind;
    revision.value.number = number;
    return revision;
}

} // namespace

HistoryReader::HistoryReader(SvnClient& client, const Repository& repository, StagingRecords staging)
    : client_(client), repository_(repository), staging_(std::move(staging))
{
}

std::vector<LogRevision> HistoryReader::log(const std::string& path, int limit) const
{
    // The collector starts from the item's name at HEAD.
    LogCollector collector{&repository_, path, {}};
    AprPool scratch(client_.pool());
    const svn_opt_revision_t head = revisionOf(svn_opt_revision_head);
    auto* range = static_cast<svn_opt_revision_range_t*>(apr_pcalloc(scratch, sizeof(svn_opt_revision_range_t)));
    range->start = head;
    range->end = revisionOf(svn_opt_revision_number, 0);
    apr_array_header_t* ranges = apr_array_make(scratch, 1, sizeof(svn_opt_revision_range_t*));
    APR_ARRAY_PUSH(ranges, svn_opt_revision_range_t*) = range;
    const std::vector<std::string> wanted{SVN_PROP_REVISION_LOG, SVN_PROP_REVISION_DATE, SVN_PROP_REVISION_AUTHOR,
                                          tagProperty};
    // A limit of 0 or below asks for every revision. TRUE asks for changed paths, and the next
    // FALSE lets the log follow copies back. Pegging at HEAD needs the item to exist there.
    checkSvn(svn_client_log5(stringArray({repository_.urlOf(path)}, scratch), &head, ranges, std::max(limit, 0),
                             TRUE, FALSE, FALSE, stringArray(wanted, scratch), &receiveLogEntry, &collector,
                             client_.context(), scratch));
    return std::move(collector.revisions);
}

// Keeps revisions that carry the tag property with the tagging message and list at least one path.
// A tag names the revision before the tagging commit; for example, a tag committed in r12 records
// r11.
std::vector<TagRecord> HistoryReader::tags(const std::string& path) const
{
    std::vector<TagRecord> result;
    for (const LogRevision& revision : log(path, 0)) {
        if (!revision.hasTag || revision.message != message::tagged || revision.changes.empty())
            continue;
        TagRecord tag{revision.revision - 1, revision.tag, {}};
        for (const ChangedPath& change : revision.changes)
            tag.paths.push_back(change.path);
        result.push_back(std::move(tag));
    }
    // The log came newest first; the result is oldest first.
    std::reverse(result.begin(), result.end());
    return result;
}

void HistoryReader::exportItem(const std::string& path, long revision, const std::string& target) const
{
    StagingFolder staging(target, staging_);
    // When exportInto throws, moveIntoPlace is never reached.
    exportInto(path, revision, staging.item());
    staging.moveIntoPlace();
}

void HistoryReader::exportInto(const std::string& path, long revision, const std::string& target) const
{
    AprPool scratch(client_.pool());
    const std::string url = repository_.urlOf(path);
    const std::string destination = platform::canonicalPath(target);
    const svn_opt_revision_t then = revisionOf(svn_opt_revision_number, revision);
    svn_revnum_t exported = 0;
    // Peg and operative revision are both `revision`, so the URL is looked up as it was then. The
    // TRUE flags overwrite, skip externals and leave keywords unexpanded.
    svn_error_t* error = svn_client_export5(&exported, url.c_str(), destination.c_str(), &then, &then, TRUE, TRUE,
                                            TRUE, svn_depth_infinity, nullptr, client_.context(), scratch);
    if (!error)
        return;
    // The item may have had another name then: trace it back from the newest revision.
    svn_error_clear(error);
    const svn_opt_revision_t head = revisionOf(svn_opt_revision_head);
    // The URL is pegged at HEAD while `revision` is asked for; a failure now throws through
    // checkSvn.
    checkSvn(svn_client_export5(&exported, url.c_str(), destination.c_str(), &head, &then, TRUE, TRUE, TRUE,
                                svn_depth_infinity, nullptr, client_.context(), scratch));
}

// Returns false when any walked item counts against sync by judgeStatus's rules.
bool HistoryReader::isInSync(const std::string& path, const TrackFilter& tracks) const
{
    SyncCollector collector{&tracks};
    client_.walkStatus(path, false, &judgeStatus, &collector);
    return collector.inSync;
}

} // namespace hubworks
