/*
 * Checks names and paths of past versions written to disk. A name must be a single path element. A
 * copy to open must be a regular file inside a view folder that sits directly under the temporary
 * folder, where only the container is compared through canonical paths.
 */
#include "lookglass/browser/PastVersionFiles.h"

#include "platform/base/XdgDirectories.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <system_error>

namespace fs = std::filesystem;

namespace pastversions {

bool isPlainFileName(const std::wstring& name)
{
    // A name such as "a/b" or ".." would lead out of the folder it is joined to, and an embedded
    // zero would end the name early at any C-string boundary.
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos
        && name.find(L'\0') == std::wstring::npos;
}

bool isCopyInViewFolder(const fs::path& copy, const fs::path& temporaryFolder)
{
    std::error_code error;
    // Requiring the lexically normal form refuses a path like /tmp/v/../x.txt, and symlink_status
    // keeps a link from passing as a regular file.
    if (!copy.is_absolute() || copy.lexically_normal() != copy || !fs::is_regular_file(fs::symlink_status(copy, error)))
        return false;
    const fs::path viewFolder = copy.parent_path();
    if (!fs::is_directory(fs::symlink_status(viewFolder, error)))
        return false;
    // Only the container is made canonical, so a linked temporary folder still matches, while the
    // view folder itself must be a real directory.
    const fs::path container = fs::canonical(viewFolder.parent_path(), error);
    if (error)
        return false;
    const fs::path temporary = fs::canonical(temporaryFolder, error);
    return !error && container == temporary;
}

bool isViewCopyToOpen(const fs::path& copy)
{
    // An empty view-copies path is skipped, which leaves only the temporary folder to check.
    const fs::path viewCopies(StringUtil::convertToUTF8(PathUtil::getViewCopiesDirectory()));
    return isCopyInViewFolder(copy, platform::tempDirectory())
        || (!viewCopies.empty() && isCopyInViewFolder(copy, viewCopies));
}

} // namespace pastversions
