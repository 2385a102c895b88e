/*
 * Wraps one opened Subversion repository. The constructor opens it and keeps its canonical folder,
 * file URL and UUID, and each query makes a scratch pool under the object's pool, reads the
 * repository's file system and turns library errors into platform::SvnError through checkSvn. The
 * file-system layer is set up once per process, before the first create or open. visitTree walks
 * one revision depth-first with each folder's entries sorted by path, so the visit order is
 * stable.
 */
#include "hubworks/Repository.h"

#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"

#include <algorithm>
#include <apr_hash.h>
#include <filesystem>
#include <limits>
#include <vector>
#include <mutex>
#include <svn_dirent_uri.h>
#include <svn_fs.h>
#include <svn_path.h>
#include <svn_props.h>
#include <svn_repos.h>
#include <svn_time.h>

namespace hubworks {

namespace {

// The file-system layer must be set up once, before threads use it, with a pool that
// lives as long as the process.
void initialiseFileSystemLayer()
{
    // call_once makes concurrent first calls set the layer up exactly once; the static pool inside
    // the lambda lasts until the process ends.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::initialiseSvnLibrary();
        static platform::AprPool processPool;
        platform::checkSvn(svn_fs_initialize(processPool));
    });
}

// Any other kind the library reports maps to None.
NodeKind toNodeKind(svn_node_kind_t kind)
{
    switch (kind) {
    case svn_node_file: return NodeKind::File;
    case svn_node_dir: return NodeKind::Directory;
    default: return NodeKind::None;
    }
}

// Avoids a double slash at the root: "/" with "a" gives "/a", "/docs" with "a" gives "/docs/a".
std::string childPath(const std::string& parent, const char* name)
{
    return parent == "/" ? "/" + std::string(name) : parent + "/" + name;
}

} // namespace

void Repository::create(const std::string& folder)
{
    initialiseFileSystemLayer();
    std::filesystem::create_directories(folder);
    platform::AprPool pool;
    svn_repos_t* repos = nullptr;
    const std::string canonical = platform::canonicalPath(folder);
    platform::checkSvn(svn_repos_create(&repos, canonical.c_str(), nullptr, nullptr, nullptr, nullptr, pool));
}

bool Repository::isRepository(const std::string& folder)
{
    // Only an SvnError counts as "not a repository"; any other exception reaches the caller.
    try {
        Repository repository(folder);
        return true;
    } catch (const platform::SvnError&) {
        return false;
    }
}

Repository::Repository(const std::string& folder) : folder_(platform::canonicalPath(folder))
{
    initialiseFileSystemLayer();
    // The scratch pool is freed when the constructor ends, while repos_ lives in pool_ as long as
    // the object.
    platform::AprPool scratch(pool_.get());
    platform::checkSvn(svn_repos_open3(&repos_, folder_.c_str(), nullptr, pool_, scratch));
    const char* url = nullptr;
    platform::checkSvn(svn_uri_get_file_url_from_dirent(&url, folder_.c_str(), scratch));
    rootUrl_ = url;
    const char* uuid = nullptr;
    platform::checkSvn(svn_fs_get_uuid(svn_repos_fs(repos_), &uuid, scratch));
    uuid_ = uuid ? uuid : "";
}

std::string Repository::urlOf(const std::string& path) const
{
    platform::AprPool scratch(pool_.get());
    // "/home/ann/docs/a.txt" becomes "home/ann/docs/a.txt", which is appended to the root URL; ""
    // and "/" give the root URL itself.
    const std::string relative = path.empty() || path[0] != '/' ? path : path.substr(1);
    if (relative.empty())
        return rootUrl_;
    return svn_path_url_add_component2(rootUrl_.c_str(), relative.c_str(), scratch);
}

long Repository::youngest() const
{
    platform::AprPool scratch(pool_.get());
    svn_revnum_t revision = 0;
    platform::checkSvn(svn_fs_youngest_rev(&revision, svn_repos_fs(repos_), scratch));
    return revision;
}

std::string Repository::messageOf(long revision) const
{
    platform::AprPool scratch(pool_.get());
    svn_string_t* message = nullptr;
    // TRUE has the property read afresh rather than from a cache; a revision without a log message
    // gives an empty string.
    platform::checkSvn(
        svn_fs_revision_prop2(&message, svn_repos_fs(repos_), revision, SVN_PROP_REVISION_LOG, TRUE, scratch, scratch));
    return message ? std::string(message->data, message->len) : std::string();
}

long Repository::revisionAt(std::int64_t seconds) const
{
    platform::AprPool scratch(pool_.get());
    svn_revnum_t revision = 0;
    // Dates beyond what the library's microsecond count can hold mean "before all" or "now".
    constexpr std::int64_t limit = std::numeric_limits<apr_time_t>::max() / APR_USEC_PER_SEC - 1;
    // The limit keeps seconds times a million, plus 999999, inside apr_time_t. The time is the
    // last microsecond of the given second (100 gives 100999999), so a revision made during that
    // second counts as at or before it.
    const apr_time_t time = apr_time_from_sec(std::clamp<std::int64_t>(seconds, -limit, limit)) + APR_USEC_PER_SEC - 1;
    platform::checkSvn(svn_repos_dated_revision(&revision, repos_, time, scratch));
    // A negative answer becomes revision 0.
    return revision < 0 ? 0 : revision;
}

NodeKind Repository::kindOf(const std::string& path, long revision) const
{
    // A revision outside 0 to youngest gives None without asking the file system for that
    // revision.
    if (revision < 0 || revision > youngest())
        return NodeKind::None;
    platform::AprPool scratch(pool_.get());
    svn_fs_root_t* root = nullptr;
    platform::checkSvn(svn_fs_revision_root(&root, svn_repos_fs(repos_), revision, scratch));
    svn_node_kind_t kind = svn_node_none;
    // A path missing from the revision comes back as svn_node_none, hence None.
    platform::checkSvn(svn_fs_check_path(&kind, root, path.c_str(), scratch));
    return toNodeKind(kind);
}

void Repository::visitTree(const std::string& path, long revision,
                           const std::function<void(const std::string&, NodeKind)>& visit) const
{
    platform::AprPool scratch(pool_.get());
    svn_fs_root_t* root = nullptr;
    platform::checkSvn(svn_fs_revision_root(&root, svn_repos_fs(repos_), revision, scratch));
    // walk calls itself through the std::function it is captured into; root stays valid in scratch
    // for the whole walk.
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        std::vector<std::pair<std::string, NodeKind>> children;
        {
            // Each folder's listing lives in its own pool, freed once the names are copied and
            // before any child is walked, so listings do not pile up with depth.
            platform::AprPool iteration(scratch.get());
            apr_hash_t* table = nullptr;
            platform::checkSvn(svn_fs_dir_entries(&table, root, folder.c_str(), iteration));
            for (apr_hash_index_t* it = apr_hash_first(iteration, table); it; it = apr_hash_next(it)) {
                const auto* entry = static_cast<const svn_fs_dirent_t*>(apr_hash_this_val(it));
                children.emplace_back(childPath(folder, entry->name), toNodeKind(entry->kind));
            }
        }
        // Sorting by path gives a fixed byte order; visiting a folder before walking it puts
        // parents before children.
        std::sort(children.begin(), children.end());
        for (const auto& [child, kind] : children) {
            visit(child, kind);
            if (kind == NodeKind::Directory)
                walk(child);
        }
    };
    // `path` itself is not visited, only what lies below it; a `path` that is not a folder makes
    // svn_fs_dir_entries fail and checkSvn throw.
    walk(path);
}

} // namespace hubworks
