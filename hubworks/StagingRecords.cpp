/*
 * Each staging folder gets one small file in the records folder holding its device, inode,
 * optional birth time and path. At a start, entries reads them back and deletes files that do not
 * parse. removeLeftBehind then reopens each recorded folder through its parent without following
 * links, removes it only when its identity matches and the effective user owns it, and deletes the
 * entry when the folder was removed or is no longer ours. An entry whose parent cannot be reached,
 * or whose removal failed, is kept.
 */
#include "hubworks/StagingRecords.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/FolderRemoval.h"
#include "platform/base/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hubworks {

namespace fs = std::filesystem;

namespace {

// "<device> <inode> <birth>\n<path>": the path last, so that any name reads back whole. Entries
// written before the birth time was kept lack it.
std::string contentOf(const StagingRecords::Entry& entry)
{
    // Without a birth time this gives, say, "2049 1234\n/docs/.chronodex-Xa81Qz".
    const FolderIdentity& identity = entry.identity;
    return std::to_string(identity.device) + " " + std::to_string(identity.inode)
           + (identity.birth.empty() ? "" : " " + identity.birth) + "\n" + entry.staging.string();
}

std::optional<StagingRecords::Entry> readEntry(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    // Everything after the first newline is the path, so spaces or even newlines in it read back
    // whole.
    const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const std::size_t lineEnd = content.find('\n');
    // A file with no newline yields no entry.
    if (stream.bad() || lineEnd == std::string::npos)
        return std::nullopt;
    std::istringstream identity(content.substr(0, lineEnd));
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string birth;
    if (!(identity >> device >> inode))
        return std::nullopt;
    // The birth time is optional: when it is missing, birth stays empty.
    identity >> birth;
    const fs::path staging = content.substr(lineEnd + 1);
    // Relative paths, paths ending in a separator, and root paths are refused, so an entry can
    // never point removal at a root or a relative place.
    if (!staging.is_absolute() || staging.filename().empty() || staging == staging.root_path())
        return std::nullopt;
    return StagingRecords::Entry{file, staging,
                                 FolderIdentity{static_cast<dev_t>(device), static_cast<ino_t>(inode), birth}};
}

enum class Fate {
    Removed,  // the folder made was there and is gone now
    Gone,     // nothing of ours bears the name any more
    Unseen,   // its place cannot be reached now (a disk not mounted)
    Left,     // it is there and could not be removed
};

Fate removeMadeFolder(const StagingRecords::Entry& entry, std::string& failure)
{
    const fs::path place = entry.staging.parent_path();
    const platform::FileDescriptor parent(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) {
        // A parent that is missing or not a folder means Unseen, and the entry is kept.
        if (errno == ENOENT || errno == ENOTDIR)
            return Fate::Unseen;
        failure = "cannot open " + place.string() + ": " + platform::errnoText(errno);
        return Fate::Left;
    }
    const std::string name = entry.staging.filename().string();
    const platform::FileDescriptor folder(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    const std::optional<FolderIdentity> found = folder.valid() ? folderIdentityAt(folder.get()) : std::nullopt;
    // Another folder now under the name, or one not owned by the effective user, counts as Gone:
    // it is left untouched and only the entry is dropped.
    if (!found || !entry.identity.isSameFolder(*found) || ::fstat(folder.get(), &status) != 0
        || status.st_uid != ::geteuid())
        return Fate::Gone;
    // Contents go through the folder's own descriptor, then the emptied folder by name relative to
    // the open parent.
    failure = platform::removeFolderContents(folder.get(), entry.staging);
    if (failure.empty() && ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
        failure = "could not remove " + entry.staging.string() + ": " + platform::errnoText(errno);
    return failure.empty() ? Fate::Removed : Fate::Left;
}

} // namespace

StagingRecords::Entry StagingRecords::add(const fs::path& staging, const FolderIdentity& identity) const
{
    Entry entry{{}, staging, identity};
    // Without a records folder the entry has an empty file, which remove ignores.
    if (folder_.empty())
        return entry;
    // The folder's unique name with its identity: unique among the entries that may exist.
    entry.file = folder_ / (std::to_string(identity.device) + "-" + std::to_string(identity.inode) + "-"
                            + staging.filename().string());
    platform::replaceFileAtomically(entry.file, contentOf(entry));
    return entry;
}

void StagingRecords::remove(const Entry& entry) noexcept
{
    if (entry.file.empty())
        return;
    std::error_code ignored;
    fs::remove(entry.file, ignored);
}

std::vector<StagingRecords::Entry> StagingRecords::entries() const
{
    std::vector<Entry> found;
    std::error_code error;
    // A records folder that does not exist gives an empty list rather than an error.
    if (folder_.empty() || !fs::is_directory(folder_, error))
        return found;
    fs::directory_iterator names(folder_, error);
    if (error)
        throw platform::SystemError("read", folder_.string(), error.value());
    for (const fs::directory_entry& file : names) {
        // A temporary file of an entry being written, or a broken entry, is dropped.
        if (std::optional<Entry> entry = readEntry(file.path()))
            found.push_back(std::move(*entry));
        else
            fs::remove(file.path(), error);
    }
    return found;
}

std::vector<StagingRecords::LeftBehind> StagingRecords::removeLeftBehind(const std::vector<Entry>& entries)
{
    std::vector<LeftBehind> seen;
    for (const Entry& entry : entries) {
        std::string failure;
        const Fate fate = removeMadeFolder(entry, failure);
        // Removed or Gone drops the entry; Removed or Left is reported, with an empty failure for
        // Removed; Unseen is neither dropped nor reported.
        if (fate == Fate::Removed || fate == Fate::Gone)
            remove(entry);
        if (fate == Fate::Removed || fate == Fate::Left)
            seen.push_back({entry.staging.string(), failure});
    }
    return seen;
}

} // namespace hubworks
