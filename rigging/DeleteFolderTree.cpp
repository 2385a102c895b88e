/*
 * Thin helpers for the setup actions. They delete a tree through the platform's guarded removal,
 * test for repository markers and for the file that marks a repository as made by Chronodex, and
 * map wide paths to UTF-8 file-system paths.
 */
#include "rigging/DeleteFolderTree.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/XdgDirectories.h"

#include <sys/stat.h>

namespace rigging {

namespace fs = std::filesystem;

platform::FolderRemoval deleteFolderTree(const fs::path& path, const std::vector<fs::path>& keep)
{
    return platform::removeFolderTree(path, keep);
}

// An embedded NUL is refused as well, because it would cut the name short at the file-system call.
bool isPlainName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos
           && name.find(L'\0') == std::wstring::npos;
}

// lstat only tests that the names are present, so either marker may be a file, a folder or a link.
bool isRepositoryFolder(const fs::path& folder)
{
    struct stat status {};
    return ::lstat((folder / "format").c_str(), &status) == 0 && ::lstat((folder / "hooks").c_str(), &status) == 0;
}

void markRepositoryAsCreated(const fs::path& folder)
{
    platform::replaceFileAtomically(folder / CREATED_REPOSITORY_MARKER,
                                    "Chronodex created this repository; removing Chronodex with its data deletes it.\n");
}

bool isRepositoryCreatedByChronodex(const fs::path& folder)
{
    struct stat status {};
    // Because lstat is used, a symbolic link named as the marker does not count, even one that
    // points at a regular file.
    return ::lstat((folder / CREATED_REPOSITORY_MARKER).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

fs::path ownDataFolder()
{
    return platform::dataHome() / "Chronodex";
}

fs::path toFileSystemPath(const std::wstring& path)
{
    return fs::path(platform::toUtf8(path));
}

} // namespace rigging
