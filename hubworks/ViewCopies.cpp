/*
 * Keeps the folder where view copies are written and clears old copies out of it. The constructor
 * takes the folder from PathUtil as UTF-8 and strips one trailing slash. newFolder creates the
 * folder and any missing parents with mode 0700, applies chmod again, and makes a unique subfolder
 * with mkdtemp. removeExpired and removeAll both go through removeModifiedBefore, which removes
 * each direct entry last modified before a limit and logs failures instead of throwing. An empty
 * folder path makes newFolder throw and the removals do nothing.
 */
#include "hubworks/ViewCopies.h"

#include "platform/base/SystemError.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace hubworks {

namespace fs = std::filesystem;

namespace {

// The source name the logger shows with this code's messages.
const wchar_t* const viewCopiesSource = L"ViewCopies";

// Makes `folder` and the folders above it that are missing, each readable by the user only.
void makePrivateFolder(const fs::path& folder)
{
    std::error_code error;
    // An existing folder ends the recursion, and a failed check is kept in `error` instead of
    // throwing.
    if (fs::is_directory(folder, error))
        return;
    // Parents are made first so that mkdir has a place to create in; the comparison stops at the
    // root, whose parent path is itself.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        makePrivateFolder(folder.parent_path());
    // EEXIST is accepted, so a folder created between the check and this call does not fail.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw platform::SystemError("create the folder", folder.string(), errno);
}

std::chrono::system_clock::time_point modificationTime(const struct stat& status)
{
    // Only whole seconds are kept, so an entry counts as modified at the start of its second.
    return std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
}

} // namespace

ViewCopies::ViewCopies(std::chrono::seconds maxAge)
    : folder_(StringUtil::convertToUTF8(PathUtil::getViewCopiesDirectory())), maxAge_(maxAge)
{
    // Without this, "/view-XXXXXX" appended in newFolder would give a double slash.
    if (!folder_.empty() && folder_.back() == '/')
        folder_.pop_back();
}

std::string ViewCopies::newFolder()
{
    if (folder_.empty())
        throw platform::SystemError("find the folder for copies: no home folder is known", "", ENOENT);
    makePrivateFolder(folder_);
    // A folder made earlier, by an older version or by hand, is closed to others as well.
    if (::chmod(folder_.c_str(), 0700) != 0)
        throw platform::SystemError("restrict the folder", folder_, errno);
    std::string pattern = folder_ + "/view-XXXXXX";
    // mkdtemp replaces the six X's in `pattern` in place and creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw platform::SystemError("create a folder for a copy in", folder_, errno);
    return pattern;
}

void ViewCopies::removeExpired() const
{
    // With the default 24 hours, entries last modified more than a day ago are removed.
    removeModifiedBefore(std::chrono::system_clock::now() - maxAge_);
}

void ViewCopies::removeAll() const
{
    // Every readable modification time lies before max(), so every entry is removed.
    removeModifiedBefore(std::chrono::system_clock::time_point::max());
}

void ViewCopies::removeModifiedBefore(std::chrono::system_clock::time_point limit) const
{
    std::error_code error;
    if (folder_.empty() || !fs::is_directory(folder_, error))
        return;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        struct stat status {};
        // lstat judges a link by its own time; an entry whose time cannot be read is left in
        // place.
        if (::lstat(it->path().c_str(), &status) != 0 || modificationTime(status) >= limit)
            continue;
        std::error_code removal;
        fs::remove_all(it->path(), removal);
        if (removal)
            Logger::getInstance()->errorf(viewCopiesSource, L"The copy %s could not be removed: %S",
                                          StringUtil::convertFromUTF8(it->path().string()).c_str(),
                                          removal.message().c_str());
    }
}

} // namespace hubworks
