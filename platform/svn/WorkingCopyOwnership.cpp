/*
 * Decides which Subversion working copies belong to one history repository. rootOf climbs from a
 * path to each folder holding a ".svn", and workingCopyAt asks readWorkingCopyAt about it. Each
 * answer is cached per folder under the inodes and times of ".svn" and its database, until those
 * change. A working copy counts as own when its repository matches and its path inside the
 * repository, read as an absolute local path, names that very folder. The descriptor-based methods
 * repeat the check on an open folder, and removeOwnAdministration relies on them.
 */
#include "platform/svn/WorkingCopyOwnership.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/FolderRemoval.h"
#include "platform/base/SystemError.h"
#include "platform/svn/AprPool.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"

#include <svn_client.h>
#include <svn_dirent_uri.h>
#include <svn_error_codes.h>
#include <svn_wc.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* administrativeFolder = ".svn";

// "/a/b" gives "/a", while "/a" and "/" both give "/", so loops upward must test for "/"
// themselves.
std::string folderAbove(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Avoids a doubled "/" below the root.
std::string childOf(const std::string& folder, const char* name)
{
    return folder == "/" ? std::string("/") + name : folder + "/" + name;
}

// Uses lstat, so a link counts as present even when its target is missing.
bool isOnDisk(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether `folder` holds Subversion's own administrative layout: a checkout lays out ".svn" and
// its "pristine" folder before it writes the database, and the library reads none until then.
bool holdsAdministrativeLayout(const std::string& folder)
{
    struct stat status {};
    return ::lstat((folder + "/.svn/pristine").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether an error of the library says that a working copy is there which it cannot read now.
bool isUnreadableWorkingCopy(const svn_error_t* error)
{
    // Checks every link of the chain, not only the outermost one.
    for (const svn_error_t* cause = error; cause; cause = cause->child) {
        if (cause->apr_err == SVN_ERR_WC_UPGRADE_REQUIRED || cause->apr_err == SVN_ERR_WC_UNSUPPORTED_FORMAT
            || cause->apr_err == SVN_ERR_WC_CLEANUP_REQUIRED)
            return true;
    }
    return false;
}

// What the library makes of the ".svn" at `folder` (a path, or /proc/self/fd/N to read through a
// descriptor), with a context of its own: the server's context remembers every working copy it
// opened and would still place a folder in an outer working copy after a checkout was made there.
// None: no working copy has its root there. A root without identity: one the library cannot read.
std::optional<std::optional<WorkingCopyIdentity>> readWorkingCopyAt(const std::string& folder)
{
    initialiseSvnLibrary();
    AprPool pool;
    svn_client_ctx_t* context = nullptr;
    // A context that cannot be created is taken to mean no working copy here.
    if (svn_error_t* error = svn_client_create_context2(&context, nullptr, pool)) {
        svn_error_clear(error);
        return std::nullopt;
    }
    // canonicalPath throws SvnError for a path it cannot make canonical; the error is not caught
    // here.
    const std::string path = canonicalPath(folder);
    svn_boolean_t isRoot = FALSE;
    if (svn_error_t* error = svn_wc_check_root(&isRoot, nullptr, nullptr, context->wc_ctx, path.c_str(), pool)) {
        // The error may come from a working copy further up; only one whose database lies here
        // has its root here.
        const bool unreadableHere = (isUnreadableWorkingCopy(error)
                                     && (isRegularFile(path + "/.svn/wc.db") || isRegularFile(path + "/.svn/entries")))
                                    || holdsAdministrativeLayout(path);
        svn_error_clear(error);
        if (unreadableHere)
            return std::optional<WorkingCopyIdentity>();
        return std::nullopt;
    }
    // A folder with ".svn/pristine" that the library does not read as a root is taken as a
    // checkout still being laid out, and so as an unreadable root.
    if (!isRoot) {
        if (holdsAdministrativeLayout(path))
            return std::optional<WorkingCopyIdentity>();
        return std::nullopt;
    }
    const char* rootUrl = nullptr;
    const char* uuid = nullptr;
    const char* url = nullptr;
    svn_error_t* error = svn_client_get_repos_root(&rootUrl, &uuid, path.c_str(), context, pool, pool);
    if (!error)
        error = svn_client_url_from_path2(&url, path.c_str(), context, pool, pool);
    // If any part of the identity is missing, the result is a root without identity, not "no
    // root".
    if (error || !rootUrl || !uuid || !url) {
        svn_error_clear(error);
        return std::optional<WorkingCopyIdentity>();
    }
    const char* relpath = svn_uri_skip_ancestor(rootUrl, url, pool);
    if (!relpath)
        return std::optional<WorkingCopyIdentity>();
    return std::optional<WorkingCopyIdentity>(WorkingCopyIdentity{uuid, rootUrl, relpath});
}

// Lets the library read a folder through an open descriptor rather than through a name that could
// change.
std::string descriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

} // namespace

// When no file URL can be made, the root URL stays empty, and matching then depends on the UUID
// alone.
HistoryRepository historyRepositoryAt(const std::filesystem::path& folder, std::string uuid)
{
    initialiseSvnLibrary();
    AprPool pool;
    const char* url = nullptr;
    if (svn_error_t* error = svn_uri_get_file_url_from_dirent(&url, canonicalPath(folder.string()).c_str(), pool)) {
        svn_error_clear(error);
        return {{}, std::move(uuid)};
    }
    return {url, std::move(uuid)};
}

WorkingCopyOwnership::WorkingCopyOwnership(HistoryRepository repository) : repository_(std::move(repository)) {}

bool WorkingCopyOwnership::Known::stillDescribes(const AdministrationKey& now) const
{
    // Compares the device, inode and change time of ".svn" and the device and inode of the
    // database; a change in any of these misses the cache.
    const bool sameFolder = key.device == now.device && key.inode == now.inode
                            && key.changedSeconds == now.changedSeconds
                            && key.changedNanoseconds == now.changedNanoseconds
                            && key.databaseDevice == now.databaseDevice && key.databaseInode == now.databaseInode;
    // A working copy's own database changes with every commit: only its replacement counts. A
    // database that is no working copy's may be made one in place.
    return sameFolder
           && (root || (key.databaseSize == now.databaseSize && key.databaseModified == now.databaseModified));
}

bool WorkingCopyOwnership::isOwnIdentity(const WorkingCopyIdentity& identity, dev_t device, ino_t inode) const
{
    // A repository with a UUID is matched by UUID only. Without one it is matched by root URL, and
    // an empty root URL matches nothing.
    if (!repository_.uuid.empty()) {
        if (identity.uuid != repository_.uuid)
            return false;
    } else if (repository_.rootUrl.empty() || identity.rootUrl != repository_.rootUrl) {
        return false;
    }
    // A tracked folder lives in the repository under its own local path (links followed, as the
    // library follows them).
    struct stat named {};
    // stat follows links, so relpath "home/u/w" matches when "/home/u/w" resolves to the folder's
    // own device and inode.
    return ::stat(("/" + identity.relpath).c_str(), &named) == 0 && S_ISDIR(named.st_mode) && named.st_dev == device
           && named.st_ino == inode;
}

std::optional<WorkingCopyRoot> WorkingCopyOwnership::workingCopyAt(const std::string& folder,
                                                                   const AdministrationKey& key) const
{
    {
        // The lock covers only the lookup. The library is read outside it, so two threads may read
        // the same folder at once, and the later store wins.
        std::lock_guard lock(mutex_);
        const auto known = known_.find(folder);
        if (known != known_.end() && known->second.stillDescribes(key))
            return known->second.root;
    }
    const std::optional<std::optional<WorkingCopyIdentity>> read = readWorkingCopyAt(folder);
    std::optional<WorkingCopyRoot> root;
    // A root, readable or not, gives a WorkingCopyRoot. No root leaves root empty, and that answer
    // is cached too.
    if (read)
        root = WorkingCopyRoot{folder, *read, key.device, key.inode};
    // One the library cannot read now is asked again next time (a cleanup may mend it).
    if (!read || *read) {
        std::lock_guard lock(mutex_);
        known_[folder] = Known{key, root};
    }
    return root;
}

std::optional<WorkingCopyRoot> WorkingCopyOwnership::rootOf(const std::string& path) const
{
    std::string folder = canonicalPath(path);
    // Starts from the nearest folder that exists, so a path not yet created still finds the
    // working copy around it.
    while (folder != "/" && !isOnDisk(folder))
        folder = folderAbove(folder);
    for (;; folder = folderAbove(folder)) {
        struct stat administration {};
        const std::string administrationPath = childOf(folder, administrativeFolder);
        // Only a real ".svn" folder counts, because lstat does not follow a link named ".svn".
        if (::lstat(administrationPath.c_str(), &administration) == 0 && S_ISDIR(administration.st_mode)) {
            AdministrationKey key;
            key.device = administration.st_dev;
            key.inode = administration.st_ino;
            key.changedSeconds = administration.st_ctim.tv_sec;
            key.changedNanoseconds = administration.st_ctim.tv_nsec;
            struct stat database {};
            // Without a wc.db, the database fields keep the key's defaults.
            if (::lstat((administrationPath + "/wc.db").c_str(), &database) == 0) {
                key.databaseDevice = database.st_dev;
                key.databaseInode = database.st_ino;
                key.databaseSize = database.st_size;
                // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
                key.databaseModified = database.st_mtim.tv_sec * 1000000000LL + database.st_mtim.tv_nsec;
            }
            // When a ".svn" holds no root, the climb goes on to the folder above.
            if (std::optional<WorkingCopyRoot> root = workingCopyAt(folder, key))
                return root;
        }
        if (folder == "/")
            return std::nullopt;
    }
}

bool WorkingCopyOwnership::isOwn(const WorkingCopyRoot& root) const
{
    struct stat folder {};
    // A root without identity is never own. The folder is stat-ed again, following links, so the
    // device and inode compared are the current ones.
    return root.identity && ::stat(root.folder.c_str(), &folder) == 0
           && isOwnIdentity(*root.identity, folder.st_dev, folder.st_ino);
}

bool WorkingCopyOwnership::isOurs(const std::string& path) const
{
    const std::optional<WorkingCopyRoot> root = rootOf(path);
    return root && isOwn(*root);
}

std::optional<WorkingCopyRoot> WorkingCopyOwnership::userCheckoutHolding(const std::string& path) const
{
    std::optional<WorkingCopyRoot> root = rootOf(path);
    // Also returns roots the library cannot read, since isOwn is false for them.
    if (!root || isOwn(*root))
        return std::nullopt;
    return root;
}

std::optional<WorkingCopyRoot> WorkingCopyOwnership::userCheckoutBelow(const std::string& path,
                                                                       const std::string& jobFolder) const
{
    std::optional<WorkingCopyRoot> root = userCheckoutHolding(path);
    const std::string top = canonicalPath(jobFolder);
    const std::size_t length = top == "/" ? 0 : top.size();
    // Keeps only a root strictly below the job folder. With top "/jobs/a" (length 7), "/jobs/a/w"
    // passes, while "/jobs/a" itself and "/jobs/ab" fail. Top "/" gives length 0, so any root
    // except "/" passes.
    if (!root || root->folder.size() <= length + 1 || root->folder.compare(0, length, top) != 0
        || root->folder[length] != '/')
        return std::nullopt;
    return root;
}

std::optional<WorkingCopyIdentity> WorkingCopyOwnership::identityAt(int folder) const
{
    // Opened only to confirm that a real ".svn" folder lies below the descriptor; the library then
    // reads through the folder's descriptor path.
    const FileDescriptor administration(
        ::openat(folder, administrativeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!administration.valid())
        return std::nullopt;
    const std::optional<std::optional<WorkingCopyIdentity>> read = readWorkingCopyAt(descriptorPath(folder));
    if (!read)
        return std::nullopt;
    // A root without identity becomes nullopt, just like no root at all.
    return *read;
}

bool WorkingCopyOwnership::isOwnRootAt(int folder) const
{
    struct stat status {};
    // The folder's device and inode come from the descriptor itself, not from a name.
    if (::fstat(folder, &status) != 0)
        return false;
    const std::optional<WorkingCopyIdentity> identity = identityAt(folder);
    return identity && isOwnIdentity(*identity, status.st_dev, status.st_ino);
}

void WorkingCopyOwnership::forget() const
{
    std::lock_guard lock(mutex_);
    known_.clear();
}

// Empties and removes the ".svn" below the open folder only when the callback vouches for it or
// the folder is an own working copy root; shown is used only in messages.
AdministrationRemoval removeOwnAdministration(const WorkingCopyOwnership& ownership, int folder,
                                              const std::filesystem::path& shown,
                                              const std::function<bool(int administration)>& madeBySystem)
{
    using Outcome = AdministrationRemoval::Outcome;
    const FileDescriptor administration(
        ::openat(folder, administrativeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!administration.valid()) {
        // A missing ".svn" is its own outcome, apart from one that cannot be opened.
        if (errno == ENOENT)
            return {Outcome::Missing, {}};
        return {Outcome::NotOurs, "it cannot be opened as a folder: " + errnoText(errno)};
    }
    if (!(madeBySystem && madeBySystem(administration.get())) && !ownership.isOwnRootAt(folder))
        return {Outcome::NotOurs, "it is no longer a working copy of Chronodex's repository"};
    // The ".svn" emptied must be the one whose repository was read.
    struct stat named {};
    struct stat opened {};
    // Compares the entry now named ".svn" with the opened descriptor that was checked; if it was
    // replaced in between, the result is NotOurs.
    if (::fstatat(folder, administrativeFolder, &named, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstat(administration.get(), &opened) != 0 || named.st_dev != opened.st_dev
        || named.st_ino != opened.st_ino)
        return {Outcome::NotOurs, "it changed while it was checked"};
    // Cached answers would otherwise describe a ".svn" that is about to vanish.
    ownership.forget();
    const std::filesystem::path removed = shown / administrativeFolder;
    // The contents are removed through the descriptor, so they belong to the folder that was
    // checked.
    if (std::string failure = removeFolderContents(administration.get(), removed); !failure.empty())
        return {Outcome::Failed, failure};
    // ENOENT is accepted, since the folder is gone either way.
    if (::unlinkat(folder, administrativeFolder, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return {Outcome::Failed, "could not remove " + removed.string() + ": " + errnoText(errno)};
    return {Outcome::Removed, {}};
}

} // namespace platform
