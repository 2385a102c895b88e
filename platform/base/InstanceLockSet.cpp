/*
 * Spreads one instance lock over several lock files. tryAcquire takes each file it can and gives
 * up as soon as any one is held by another process. noteOfHolder returns the first held note in
 * list order, and setNote and paths work only over the locks actually taken.
 */
#include "platform/base/InstanceLockSet.h"

#include "platform/base/SystemError.h"

#include <cerrno>

namespace platform {

namespace {

// A file this process cannot take may still be held by one that could.
bool heldByAnother(const std::filesystem::path& lockFile)
{
    try {
        return InstanceLock::noteOfHolder(lockFile).has_value();
    } catch (const SystemError&) {
        return false;
    }
}

} // namespace

std::optional<InstanceLockSet> InstanceLockSet::tryAcquire(const std::vector<std::filesystem::path>& lockFiles)
{
    std::vector<InstanceLock> taken;
    std::optional<SystemError> firstError;
    for (const std::filesystem::path& lockFile : lockFiles) {
        try {
            std::optional<InstanceLock> lock = InstanceLock::tryAcquire(lockFile);
            if (!lock)
                return std::nullopt;
            taken.push_back(std::move(*lock));
        } catch (const SystemError& error) {
            // A file that could not be opened or locked is still tested for a holder, so a
            // read-only data folder whose lock another process holds still keeps this one out;
            // heldByAnother counts a file that cannot be tested as unheld. On these early returns
            // the locks already in `taken` are destroyed with it.
            if (heldByAnother(lockFile))
                return std::nullopt;
            if (!firstError)
                firstError = error;
        }
    }
    if (taken.empty()) {
        if (firstError)
            throw *firstError;
        // Reached only for an empty list, since every failing file either returns or records
        // firstError.
        throw SystemError("no lock file is given", {}, EINVAL);
    }
    return InstanceLockSet(std::move(taken));
}

std::optional<std::string> InstanceLockSet::noteOfHolder(const std::vector<std::filesystem::path>& lockFiles)
{
    for (const std::filesystem::path& lockFile : lockFiles) {
        try {
            if (std::optional<std::string> note = InstanceLock::noteOfHolder(lockFile))
                return note;
        } catch (const SystemError&) {
            // An unreadable file tells nothing; the others may.
        }
    }
    return std::nullopt;
}

void InstanceLockSet::setNote(const std::string& note)
{
    // Stops at the first lock that throws, and the earlier locks keep the new note.
    for (InstanceLock& lock : locks_)
        lock.setNote(note);
}

std::vector<std::filesystem::path> InstanceLockSet::paths() const
{
    std::vector<std::filesystem::path> held;
    for (const InstanceLock& lock : locks_)
        held.push_back(lock.path());
    return held;
}

} // namespace platform
