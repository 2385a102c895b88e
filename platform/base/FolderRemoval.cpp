#include "platform/base/FolderRemoval.h"

#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The path without its trailing "/" (the root stays "/").
fs::path withoutTrailingSlash(const fs::path& path)
{
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

bool hasDotComponent(const fs::path& path)
{
    return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == "." || part == ".."; });
}

// The path with every link resolved, as far as it exists; unchanged when even that fails.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
}

std::string refusalOfExisting(const fs::path& folder, const struct stat& status,
                              const std::vector<fs::path>& keep)
{
    if (S_ISLNK(status.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(status.st_mode))
        return "it is not a folder";
    const fs::path real = resolved(folder);
    if (real == real.root_path())
        return "it is the root folder";
    const fs::path home = homeDirectory();
    if (home.empty())
        return "the home folder is not known";
    if (isSameOrInside(resolved(home), real))
        return "it is the home folder or holds it";
    for (const auto& kept : keep)
        if (!kept.empty() && isSameOrInside(resolved(kept), real))
            return "it is or holds " + kept.string();
    return {};
}

} // namespace

bool isSameOrInside(const fs::path& inner, const fs::path& outer)
{
    const fs::path in = withoutTrailingSlash(inner.lexically_normal());
    const fs::path out = withoutTrailingSlash(outer.lexically_normal());
    auto i = in.begin();
    for (auto o = out.begin(); o != out.end(); ++o, ++i) {
        if (i == in.end() || *i != *o)
            return false;
    }
    return true;
}

std::string folderRemovalRefusal(const fs::path& folder, const std::vector<fs::path>& keep)
{
    if (folder.empty())
        return "no folder was named";
    if (!folder.is_absolute())
        return "the path is not absolute";
    const fs::path path = withoutTrailingSlash(folder);
    if (hasDotComponent(path))
        return "the path holds \".\" or \"..\"";
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::string{} : "it cannot be examined: " + errnoText(errno);
    return refusalOfExisting(path, status, keep);
}

FolderRemoval removeFolderTree(const fs::path& folder, const std::vector<fs::path>& keep)
{
    FolderRemoval result;
    result.reason = folderRemovalRefusal(folder, keep);
    if (!result.reason.empty())
        return result;
    const fs::path path = withoutTrailingSlash(folder);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        result.outcome = FolderRemoval::Outcome::Missing;
        return result;
    }
    fs::remove_all(resolved(path), error);
    if (error) {
        result.outcome = FolderRemoval::Outcome::Failed;
        result.reason = error.message();
        return result;
    }
    result.outcome = FolderRemoval::Outcome::Removed;
    return result;
}

} // namespace platform
