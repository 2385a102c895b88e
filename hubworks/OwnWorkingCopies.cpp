/*
 * Keeps, in memory and in a tab-separated record file, the working copies the server made, keyed
 * by root. The constructor loads the file. made and forget change the map under the mutex and
 * rewrite the whole file from it. madeAt compares the noted ".svn" identity with the one found
 * now, while noted only copies the entry out under the lock.
 */
#include "hubworks/OwnWorkingCopies.h"

#include "hubworks/RecordFields.h"
#include "hubworks/StorablePath.h"

#include "platform/base/AtomicFile.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <fstream>
#include <vector>

namespace hubworks {

namespace {

constexpr const char* administrativeFolder = ".svn";

} // namespace

OwnWorkingCopies::OwnWorkingCopies(std::filesystem::path file) : file_(std::move(file)) { read(); }

// Runs from the constructor only, before the object can be shared, so it takes no lock. Each line
// holds root, device, inode, birth, UUID and relpath; a later line for the same root replaces an
// earlier one.
void OwnWorkingCopies::read()
{
    if (file_.empty())
        return;
    std::ifstream stream(file_);
    std::string line;
    while (std::getline(stream, line)) {
        const std::vector<std::string> fields = recordFields(line);
        if (fields.size() != 6)
            continue;
        try {
            // std::stoull throws on a field that is not a number, and the catch below then skips
            // the line.
            const FolderIdentity identity{static_cast<dev_t>(std::stoull(fields[1])),
                                          static_cast<ino_t>(std::stoull(fields[2])), fields[3]};
            made_[fields[0]] = Made{fields[0], identity, fields[4], fields[5]};
        } catch (const std::exception&) {
            // A damaged line notes nothing: that working copy is known again at its next check-out.
        }
    }
}

// The caller holds mutex_. Each call writes every entry from the map, one line each in root order;
// made and forget catch what it throws.
void OwnWorkingCopies::writeLocked() const
{
    if (file_.empty())
        return;
    std::string content;
    for (const auto& [root, made] : made_)
        content += recordLine({root, std::to_string(made.administration.device),
                               std::to_string(made.administration.inode), made.administration.birth, made.uuid,
                               made.relpath});
    platform::replaceFileAtomically(file_, content);
}

bool OwnWorkingCopies::made(const std::string& root, const std::string& uuid, const std::string& relpath)
{
    // The identity is read before the lock is taken, so the file system call holds up no other
    // thread. With no ".svn" there, the root's entry is dropped and false comes back.
    const std::optional<FolderIdentity> identity = realFolderIdentity(std::filesystem::path(root) / administrativeFolder);
    std::lock_guard lock(mutex_);
    if (identity)
        made_[root] = Made{root, *identity, uuid, relpath};
    else
        made_.erase(root);
    try {
        writeLocked();
        return identity.has_value();
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(L"OwnWorkingCopies", L"Cannot note the working copy %s in %s: %S",
                                      StringUtil::convertFromUTF8(printablePath(root)).c_str(),
                                      StringUtil::convertFromUTF8(printablePath(file_.string())).c_str(),
                                      error.what());
        return false;
    }
}

std::optional<OwnWorkingCopies::Made> OwnWorkingCopies::madeAt(const std::string& root) const
{
    std::optional<Made> made = noted(root);
    const std::optional<FolderIdentity> now = realFolderIdentity(std::filesystem::path(root) / administrativeFolder);
    // A root never noted, a ".svn" gone or unreadable, or one that isSameFolder finds different
    // all give no answer.
    if (!made || !now || !made->administration.isSameFolder(*now))
        return std::nullopt;
    return made;
}

std::optional<OwnWorkingCopies::Made> OwnWorkingCopies::madeAt(int administration, const std::string& root) const
{
    std::optional<Made> made = noted(root);
    // The identity comes from the folder already open at `administration`, not from a lookup of
    // the path.
    const std::optional<FolderIdentity> now = folderIdentityAt(administration);
    if (!made || !now || !made->administration.isSameFolder(*now))
        return std::nullopt;
    return made;
}

std::optional<OwnWorkingCopies::Made> OwnWorkingCopies::noted(const std::string& root) const
{
    std::lock_guard lock(mutex_);
    const auto found = made_.find(root);
    if (found == made_.end())
        return std::nullopt;
    return found->second;
}

void OwnWorkingCopies::forget(const std::string& root)
{
    std::lock_guard lock(mutex_);
    // A root that is not in the map leaves the file untouched.
    if (made_.erase(root) == 0)
        return;
    try {
        writeLocked();
    } catch (const std::exception& error) {
        // Kept, the entry names a ".svn" that is gone: it matches no folder made later.
        Logger::getInstance()->errorf(L"OwnWorkingCopies", L"Cannot take the working copy %s out of %s: %S",
                                      StringUtil::convertFromUTF8(printablePath(root)).c_str(),
                                      StringUtil::convertFromUTF8(printablePath(file_.string())).c_str(),
                                      error.what());
    }
}

} // namespace hubworks
