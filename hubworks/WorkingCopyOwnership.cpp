#include "hubworks/WorkingCopyOwnership.h"

#include "hubworks/Repository.h"
#include "platform/svn/AprPool.h"
#include "platform/svn/SvnPath.h"

#include <filesystem>
#include <map>
#include <memory>
#include <svn_wc.h>
#include <sys/stat.h>

namespace hubworks {

namespace {

namespace fs = std::filesystem;

std::string folderAbove(const std::string& path)
{
    const std::string parent = fs::path(path).parent_path().string();
    return parent.empty() ? "/" : parent;
}

bool isOnDisk(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Whether both paths name the same folder on disk (links followed, as the library follows them).
bool isSameFolder(const std::string& one, const std::string& other)
{
    struct stat first {};
    struct stat second {};
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 && S_ISDIR(first.st_mode)
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A working-copy context of its own for one answer: the server's context keeps every working
// copy it opened, and would still place a folder in a tracked folder's working copy after the
// user made a checkout there.
class FreshWorkingCopyContext {
public:
    FreshWorkingCopyContext()
    {
        svn_error_t* error = svn_wc_context_create(&context_, nullptr, pool_, pool_);
        if (error) {
            svn_error_clear(error);
            context_ = nullptr;
        }
    }
    ~FreshWorkingCopyContext()
    {
        if (context_)
            svn_error_clear(svn_wc_context_destroy(context_));
    }
    FreshWorkingCopyContext(const FreshWorkingCopyContext&) = delete;
    FreshWorkingCopyContext& operator=(const FreshWorkingCopyContext&) = delete;

    svn_wc_context_t* get() const { return context_; }
    apr_pool_t* pool() const { return pool_; }

private:
    platform::AprPool pool_;
    svn_wc_context_t* context_ = nullptr;
};

} // namespace

ForeignWorkingCopyError::ForeignWorkingCopyError(const std::string& path, const std::string& workingCopy)
    : std::runtime_error(workingCopy.empty()
                             ? path + " lies in no working copy of a tracked folder; nothing is written there"
                             : path + " lies in " + workingCopy
                                   + ", a working copy that is not a tracked folder's own; nothing is written there"),
      path_(path), workingCopy_(workingCopy)
{
}

WorkingCopyOwnership::WorkingCopyOwnership(const Repository& repository) : repository_(repository) {}

bool WorkingCopyOwnership::isCheckoutRoot(const std::string& folder)
{
    struct stat status {};
    return ::lstat((fs::path(folder) / ".svn").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> WorkingCopyOwnership::workingCopyRootOf(const std::string& path)
{
    std::string folder = platform::canonicalPath(path);
    while (folder != "/" && !isOnDisk(folder))
        folder = folderAbove(folder);
    for (;; folder = folderAbove(folder)) {
        if (isCheckoutRoot(folder))
            return folder;
        if (folder == "/")
            return std::nullopt;
    }
}

bool WorkingCopyOwnership::isOwnWorkingCopy(const std::string& root) const
{
    FreshWorkingCopyContext context;
    if (!context.get())
        return false;
    platform::AprPool scratch(context.pool());
    svn_wc_status3_t* status = nullptr;
    svn_error_t* error =
        svn_wc_status3(&status, context.get(), platform::canonicalPath(root).c_str(), scratch, scratch);
    if (error) {
        svn_error_clear(error);
        return false;
    }
    if (!status || !status->versioned || !status->repos_uuid || !status->repos_relpath
        || repository_.uuid() != status->repos_uuid)
        return false;
    // A tracked folder lives in the repository under its own local path.
    return isSameFolder(root, "/" + std::string(status->repos_relpath));
}

bool WorkingCopyOwnership::isOurs(const std::string& path) const
{
    const std::optional<std::string> root = workingCopyRootOf(path);
    return root && isOwnWorkingCopy(*root);
}

void WorkingCopyOwnership::requireOurs(const std::vector<std::string>& paths) const
{
    // Items of one write mostly share their working copy: each root is asked once.
    std::map<std::string, bool> ownRoots;
    for (const std::string& path : paths) {
        const std::optional<std::string> root = workingCopyRootOf(path);
        if (!root)
            throw ForeignWorkingCopyError(path, "");
        auto known = ownRoots.find(*root);
        if (known == ownRoots.end())
            known = ownRoots.emplace(*root, isOwnWorkingCopy(*root)).first;
        if (!known->second)
            throw ForeignWorkingCopyError(path, *root);
    }
}

std::optional<std::string> WorkingCopyOwnership::userCheckoutHolding(const std::string& path,
                                                                     const std::string& jobFolder) const
{
    const std::optional<std::string> root = workingCopyRootOf(path);
    if (!root)
        return std::nullopt;
    if (isSameFolder(*root, jobFolder) && isOwnWorkingCopy(*root))
        return std::nullopt;
    return root;
}

std::optional<std::string> WorkingCopyOwnership::userCheckoutAround(const std::string& jobFolder) const
{
    if (std::optional<std::string> checkout = userCheckoutHolding(jobFolder, jobFolder))
        return checkout;
    if (!isCheckoutRoot(jobFolder) || jobFolder == "/")
        return std::nullopt;
    const std::string parent = folderAbove(platform::canonicalPath(jobFolder));
    std::optional<std::string> above = workingCopyRootOf(parent);
    if (above && isOwnWorkingCopy(*above))
        return std::nullopt;
    return above;
}

} // namespace hubworks
