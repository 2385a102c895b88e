/*
 * Collects how a working copy differs from its recorded state into six lists of paths.
 * DifferenceWalk first asks the library for the status of the whole tree. When an entry the
 * library cannot read stops that, it retries the folder at immediate depth and recurses into
 * versioned subfolders itself. When even that fails, it examines each entry on disk separately,
 * sending entries it cannot handle to the caller's reporter instead of failing. Each status call
 * that succeeds is merged into one WorkingCopyDifference, which result() sorts and deduplicates.
 */
#include "hubworks/WorkingCopyDifference.h"

#include "hubworks/StorablePath.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <svn_client.h>
#include <svn_wc.h>

namespace hubworks {

namespace {

svn_error_t* collectDifference(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t*)
{
    auto* difference = static_cast<WorkingCopyDifference*>(baton);
    switch (status->node_status) {
    // Replaced nodes count as modified, obstructed ones as a changed kind, and every other status,
    // such as normal, is ignored.
    case svn_wc_status_missing: difference->missing.emplace_back(path); break;
    case svn_wc_status_unversioned: difference->unversioned.emplace_back(path); break;
    case svn_wc_status_modified:
    case svn_wc_status_replaced: difference->modified.emplace_back(path); break;
    case svn_wc_status_added: difference->added.emplace_back(path); break;
    case svn_wc_status_deleted: difference->deleted.emplace_back(path); break;
    case svn_wc_status_obstructed: difference->kindChanged.emplace_back(path); break;
    default: break;
    }
    return SVN_NO_ERROR;
}

void append(std::vector<std::string>& to, std::vector<std::string>& from)
{
    // The strings are moved, leaving `from`'s elements empty.
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

void appendDifference(WorkingCopyDifference& to, WorkingCopyDifference& from)
{
    append(to.missing, from.missing);
    append(to.unversioned, from.unversioned);
    append(to.modified, from.modified);
    append(to.added, from.added);
    append(to.deleted, from.deleted);
    append(to.kindChanged, from.kindChanged);
}

void sortUnique(std::vector<std::string>& items)
{
    std::sort(items.begin(), items.end());
    // Duplicates occur because a subfolder's own status comes both from its parent's
    // immediate-depth walk and from its own walk.
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

bool isRealDirectory(const std::string& path)
{
    struct stat status {};
    // lstat does not follow links, so a link to a folder does not count as a folder.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool existsOnDisk(const std::string& path)
{
    struct stat status {};
    // Any failure other than ENOENT, EACCES for example, still means something is at the path.
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

std::string joined(const std::string& folder, const std::string& name)
{
    // Keeps the root from becoming "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names in a folder as they are on disk, whatever bytes they hold.
std::optional<std::vector<std::string>> entryNames(const std::string& folder, std::string& failure)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), &::closedir);
    if (!directory) {
        failure = std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, so errno is cleared before each call
    // and only errno tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        // The working copy's administrative folder is never listed as an item.
        if (name != "." && name != ".." && name != ".svn")
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0) {
        failure = std::strerror(errno);
        return std::nullopt;
    }
    // Sorted so that entries are walked in a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

struct VersionedChild {
    std::string path;
    bool scheduledForDeletion = false;
};

struct ChildrenCollector {
    std::string folder;
    std::vector<VersionedChild> children;
};

svn_error_t* collectChild(void* baton, const char* path, const svn_client_info2_t* info, apr_pool_t*)
{
    auto* collector = static_cast<ChildrenCollector*>(baton);
    // At immediate depth the library also reports the folder itself, which is skipped by comparing
    // against the canonical folder path.
    if (collector->folder != path)
        collector->children.push_back(
            {path, info->wc_info && info->wc_info->schedule == svn_wc_schedule_delete});
    return SVN_NO_ERROR;
}

class DifferenceWalk {
public:
    DifferenceWalk(const SvnClient& client, const UnreadableEntryReporter& report) : client_(client), report_(report) {}

    void walk(const std::string& folder)
    {
        if (walkStatus(folder, SvnClient::Depth::Infinity))
            return;
        // At immediate depth only the folder's direct entries are recorded, so versioned
        // subfolders are walked one by one below.
        if (!walkStatus(folder, SvnClient::Depth::Immediates)) {
            walkEntriesApart(folder);
            return;
        }
        std::string failure;
        // A listing failure here gives no subfolders rather than an error.
        for (const std::string& name : entryNames(folder, failure).value_or(std::vector<std::string>())) {
            const std::string child = joined(folder, name);
            // Only real, versioned folders are walked, so a link is never descended through.
            if (isRealDirectory(child) && isVersioned(child))
                walk(child);
        }
    }

    WorkingCopyDifference result()
    {
        sortUnique(difference_.missing);
        sortUnique(difference_.unversioned);
        sortUnique(difference_.modified);
        sortUnique(difference_.added);
        sortUnique(difference_.deleted);
        sortUnique(difference_.kindChanged);
        return std::move(difference_);
    }

private:
    // False when the walk stopped on an entry it cannot read; then it added nothing.
    bool walkStatus(const std::string& path, SvnClient::Depth depth)
    {
        // The result is collected separately and merged only on success, so a walk stopped partway
        // leaves difference_ unchanged before the retry at a smaller depth.
        WorkingCopyDifference part;
        try {
            client_.walkStatus(path, false, &collectDifference, &part, depth);
        } catch (const platform::SvnError& error) {
            // Other library errors are passed on to the caller.
            if (!isUnreadableEntryError(error))
                throw;
            return false;
        }
        appendDifference(difference_, part);
        return true;
    }

    // The folder holds an entry the library cannot read: each other entry is looked at alone.
    void walkEntriesApart(const std::string& folder)
    {
        std::string failure;
        const std::optional<std::vector<std::string>> names = entryNames(folder, failure);
        if (!names) {
            report_(folder, "its items cannot be listed: " + failure);
            return;
        }
        for (const std::string& name : *names)
            walkEntry(joined(folder, name));
        // Versioned children found on disk were handled by walkEntry; this pass adds the ones
        // scheduled for deletion and the ones no longer on disk.
        for (const VersionedChild& child : versionedChildren(folder)) {
            if (child.scheduledForDeletion)
                difference_.deleted.push_back(child.path);
            else if (!existsOnDisk(child.path))
                difference_.missing.push_back(child.path);
        }
    }

    void walkEntry(const std::string& path)
    {
        // A name that whyNameNotStorable rejects is reported and skipped.
        if (const std::optional<std::string> reason = whyNameNotStorable(path)) {
            report_(path, *reason);
            return;
        }
        const svn_node_kind_t kind = versionedKind(path);
        // Any failure to read the kind also gives svn_node_none, so such an entry counts as
        // unversioned.
        if (kind == svn_node_none) {
            difference_.unversioned.push_back(path);
            return;
        }
        // For example, a path recorded as a folder that is now a file or a link, or recorded as a
        // file that is now a folder.
        if ((kind == svn_node_dir) != isRealDirectory(path)) {
            difference_.kindChanged.push_back(path);
            return;
        }
        if (kind == svn_node_dir) {
            walk(path);
            return;
        }
        // A file's own status is read at depth Empty, which covers that entry alone.
        if (!walkStatus(path, SvnClient::Depth::Empty))
            report_(path, "its state in the working copy cannot be read");
    }

    bool isVersioned(const std::string& path) const { return versionedKind(path) != svn_node_none; }

    svn_node_kind_t versionedKind(const std::string& path) const
    {
        platform::AprPool scratch(client_.pool());
        svn_node_kind_t kind = svn_node_none;
        // With show_deleted and show_hidden both FALSE, deleted and hidden nodes read as
        // svn_node_none.
        svn_error_t* error = svn_wc_read_kind2(&kind, client_.context()->wc_ctx,
                                               platform::canonicalPath(path).c_str(), FALSE, FALSE, scratch);
        if (error) {
            svn_error_clear(error);
            return svn_node_none;
        }
        return kind;
    }

    // The working copy's own list of the folder's items (it reads no folder on disk).
    std::vector<VersionedChild> versionedChildren(const std::string& folder) const
    {
        platform::AprPool scratch(client_.pool());
        ChildrenCollector collector{platform::canonicalPath(folder), {}};
        // Immediate depth covers the folder and its direct children; collectChild drops the folder
        // itself.
        platform::checkSvn(svn_client_info4(collector.folder.c_str(), nullptr, nullptr, svn_depth_immediates, FALSE,
                                            TRUE, FALSE, nullptr, &collectChild, &collector, client_.context(),
                                            scratch));
        return collector.children;
    }

    const SvnClient& client_;
    const UnreadableEntryReporter& report_;
    WorkingCopyDifference difference_;
};

} // namespace

// True when the error's chain holds EINVAL, EACCES or ENAMETOOLONG, the cases where the walk
// retries at a smaller depth or looks at entries separately.
bool isUnreadableEntryError(const platform::SvnError& error)
{
    // Errors of the working copy itself carry the library's own codes; walking apart would
    // only repeat them.
    for (const apr_status_t code : {APR_EINVAL, APR_EACCES, APR_ENAMETOOLONG})
        if (error.hasCause(code))
            return true;
    return false;
}

WorkingCopyDifference readDifference(const SvnClient& client, const std::string& folder,
                                     const UnreadableEntryReporter& report)
{
    // Each call uses a fresh walk, so nothing carries over between calls.
    DifferenceWalk walk(client, report);
    walk.walk(folder);
    return walk.result();
}

} // namespace hubworks
