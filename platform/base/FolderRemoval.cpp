#include "platform/base/FolderRemoval.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// Why the folder whose links are all resolved may not go: it is "/" or holds the home folder or
// one of `keep`.
std::string refusalOfRealFolder(const fs::path& real, const std::vector<fs::path>& keep)
{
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

std::string refusalOfExisting(const fs::path& folder, const struct stat& status, const std::vector<fs::path>& keep)
{
    if (S_ISLNK(status.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(status.st_mode))
        return "it is not a folder";
    return refusalOfRealFolder(resolved(folder), keep);
}

std::string failureText(const char* action, const fs::path& path, int errorNumber)
{
    return std::string("could not ") + action + " " + path.string() + ": " + errnoText(errorNumber);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace

std::vector<std::string> namesInFolder(int folder, const fs::path& shown, std::string& failure)
{
    std::vector<std::string> names;
    FileDescriptor listing(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listing.valid()) {
        failure = failureText("list", shown, errno);
        return names;
    }
    std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(listing.get()));
    if (!directory) {
        failure = failureText("list", shown, errno);
        return names;
    }
    listing.release(); // the stream owns it now
    ::rewinddir(directory.get());
    errno = 0;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0)
        failure = failureText("list", shown, errno);
    return names;
}

namespace {

// Removes one entry of the open folder; a folder is opened through the folder's descriptor
// without following a link and emptied the same way before it goes.
std::string removeEntry(int folder, const std::string& name, const fs::path& shown)
{
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
        return {};
    if (errno != EISDIR)
        return failureText("remove", shown, errno);
    FileDescriptor child(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid()) {
        // Replaced by a link or a file meanwhile: that goes as it is.
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(folder, name.c_str(), 0) == 0)
            return {};
        return errno == ENOENT ? std::string{} : failureText("open", shown, errno);
    }
    if (std::string failure = removeFolderContents(child.get(), shown); !failure.empty())
        return failure;
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return failureText("remove", shown, errno);
    return {};
}

// Why the folder at `path` in the open folder `parent` (invalid when that could not be opened)
// could not be opened without following a link.
std::string whyNotOpened(int parent, const fs::path& path, int errorNumber)
{
    struct stat status {};
    if (parent >= 0 && (errorNumber == ENOTDIR || errorNumber == ELOOP)
        && ::fstatat(parent, path.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(status.st_mode) ? "it is a symbolic link" : "it is not a folder";
    return "it cannot be opened: " + errnoText(errorNumber);
}

// The path the descriptor names now, every link resolved.
std::optional<fs::path> pathOfDescriptor(int descriptor)
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    if (error)
        return std::nullopt;
    return path;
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

std::string removeFolderContents(int folder, const fs::path& shown)
{
    std::string failure;
    for (const std::string& name : namesInFolder(folder, shown, failure)) {
        if (std::string entryFailure = removeEntry(folder, name, shown / name); !entryFailure.empty() && failure.empty())
            failure = std::move(entryFailure);
    }
    return failure;
}

FolderRemoval removeFolderTree(const fs::path& folder, const std::vector<fs::path>& keep,
                               const std::function<void()>& afterCheck)
{
    FolderRemoval result;
    result.reason = folderRemovalRefusal(folder, keep);
    if (!result.reason.empty())
        return result;
    const fs::path path = withoutTrailingSlash(folder);
    if (afterCheck)
        afterCheck();
    // From here on only what the descriptors name is looked at and removed: a link swapped in
    // for the folder or one of its items is never followed.
    FileDescriptor parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor tree;
    if (parent.valid())
        tree = FileDescriptor(::openat(parent.get(), path.filename().c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!tree.valid()) {
        if (errno == ENOENT) {
            result.outcome = FolderRemoval::Outcome::Missing;
            result.reason.clear();
        } else {
            result.reason = whyNotOpened(parent.get(), path, errno);
        }
        return result;
    }
    const std::optional<fs::path> real = pathOfDescriptor(tree.get());
    result.reason = real ? refusalOfRealFolder(*real, keep) : "it cannot be examined";
    if (!result.reason.empty())
        return result;
    result.reason = removeFolderContents(tree.get(), path);
    if (result.reason.empty() && ::unlinkat(parent.get(), path.filename().c_str(), AT_REMOVEDIR) != 0)
        result.reason = failureText("remove", path, errno);
    result.outcome = result.reason.empty() ? FolderRemoval::Outcome::Removed : FolderRemoval::Outcome::Failed;
    return result;
}

} // namespace platform
