/*
 * Checks a proposed folder for the repository and moves the repository there under the server
 * mutex. The move copies the store, opens a second Engine on the copy and checks that its youngest
 * revision matches. It then points each tracked working copy at the copy's URL and saves the new
 * path, and only after that swaps the engine in and deletes the old folder. Each step before the
 * swap undoes the earlier ones when it fails. The copy, relocate and remove steps come from the
 * replaceable moveSteps_.
 */
#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"

namespace hubworks {

using namespace core_server;

// Returns the first check that fails, with ResultChooseAnotherFolder, or an empty ErrorResult when
// all pass; the callers here compare its code with ResultDone.
ErrorResult CoreServer::checkNewRepositoryFolder(const std::string& folder) const
{
    if (folder.empty())
        return failure(ResultChooseAnotherFolder,
                       L"Please enter the full path of the new repository folder, without \"..\".");
    const std::string current = engine_->repository.folder();
    if (folder == current)
        return failure(ResultChooseAnotherFolder,
                       L"The repository is already in " + wide(folder) + L". Please choose another folder.");
    if (isSameOrBelow(folder, current))
        return failure(ResultChooseAnotherFolder,
                       L"The new folder lies inside the repository itself. Please choose another folder.");
    for (const TrackingJob& job : settings_.jobs())
        if (isSameOrBelow(folder, utf8(job.getPath().getLocalPath())))
            return failure(ResultChooseAnotherFolder, L"The folder " + wide(folder)
                                                          + L" lies inside a tracked folder. Please choose another folder.");
    std::error_code error;
    // The non-throwing fs::exists returns false on error, so a path that cannot be inspected skips
    // the emptiness check and is left to the writability check.
    if (fs::exists(folder, error) && !isEmptyFolder(folder))
        return failure(ResultChooseAnotherFolder,
                       L"The folder " + wide(folder) + L" is not empty. Please choose an empty or a new folder.");
    if (!isWritableFolder(nearestExistingFolder(folder)))
        return failure(ResultChooseAnotherFolder,
                       L"The folder " + wide(folder) + L" cannot be written. Please choose another folder.");
    return {};
}

ErrorResult CoreServer::migrateRepository(const std::wstring& newPath)
{
    // Held for the whole migration; checkNewRepositoryFolder and moveRepository take no lock of
    // their own and rely on this one.
    std::lock_guard lock(mutex_);
    if (!hasRepository())
        return failure(ResultNoRepository, L"There is no repository to move.");
    const std::string folder = localPath(newPath);
    const ErrorResult check = checkNewRepositoryFolder(folder);
    if (check.code != ResultDone)
        return check;
    // The worker records nothing meanwhile: it needs the lock held here.
    const ErrorResult moved = moveRepository(engine_->repository.folder(), folder);
    // Only a result with ResultDone re-registers the jobs, and that includes a move whose old
    // folder could not be removed; each job is unwatched before it is watched again.
    if (moved.code == ResultDone)
        for (const TrackingJob& job : settings_.jobs()) {
            watchpost_.unwatchJob(job);
            watchpost_.watchJob(job);
        }
    return moved;
}

void CoreServer::setRepositoryMoveSteps(RepositoryMoveSteps steps)
{
    // Taking mutex_ means the steps cannot change while migrateRepository runs a move under the
    // same lock.
    std::lock_guard lock(mutex_);
    moveSteps_ = std::move(steps);
}

RepositoryMoveSteps RepositoryMoveSteps::standard()
{
    return {[](const std::string& from, const std::string& to) {
                // Creates the parent folders first, so that a target several levels below an
                // existing folder can be copied to; copy_symlinks copies links as links rather
                // than what they point to.
                fs::create_directories(fs::path(to).parent_path());
                fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            },
            [](WorkingCopyRecorder& recorder, const std::string& workingCopy, const std::string& fromUrl,
               const std::string& toUrl) { recorder.relocate(workingCopy, fromUrl, toUrl); },
            [](const std::string& folder) { fs::remove_all(folder); }};
}

namespace {

// Takes away a copy that did not become the repository; a folder that was there before stays
// (it was empty).
void removeCopy(const std::string& folder, bool keepFolder)
{
    // Error-code overloads, because this runs inside catch handlers and must not throw again.
    std::error_code error;
    fs::remove_all(folder, error);
    if (keepFolder)
        fs::create_directory(folder, error);
    if (error)
        Logger::getInstance()->errorf(source, L"The unused copy %s could not be removed: %S", wide(folder).c_str(),
                                      error.message().c_str());
}

} // namespace

// Working copies whose folder is gone are left out: they are checked out again from wherever
// the repository is then.
std::vector<std::string> CoreServer::workingCopiesOfJobs() const
{
    // A job counts as a working copy only when its local path holds a .svn folder; an error while
    // checking counts as no folder.
    std::vector<std::string> folders;
    for (const TrackingJob& job : settings_.jobs()) {
        const std::string folder = utf8(job.getPath().getLocalPath());
        std::error_code error;
        if (fs::is_directory(fs::path(folder) / ".svn", error))
            folders.push_back(folder);
    }
    return folders;
}

void CoreServer::relocateWorkingCopies(WorkingCopyRecorder& recorder, const std::vector<std::string>& workingCopies,
                                       const std::string& fromUrl, const std::string& toUrl)
{
    // Tries every folder even after one fails and only logs each failure, so one broken working
    // copy does not stop the others from being pointed back.
    for (const std::string& folder : workingCopies) {
        try {
            moveSteps_.relocate(recorder, folder, fromUrl, toUrl);
        } catch (const std::exception& failed) {
            Logger::getInstance()->errorf(source, L"The working copy %s could not be pointed back at %s: %s",
                                          wide(folder).c_str(), wide(toUrl).c_str(), describe(failed).c_str());
        }
    }
}

ErrorResult CoreServer::moveRepository(std::string from, const std::string& to)
{
    // Captured from the current engine before copying: oldUrl is the URL that working copies are
    // relocated from, and it is the URL they are sent back to on rollback.
    const std::string oldUrl = engine_->repository.rootUrl();
    const long youngest = engine_->repository.youngest();
    std::error_code error;
    // Recorded before the copy, so a rollback recreates the empty folder that
    // checkNewRepositoryFolder accepted instead of leaving no folder at all.
    const bool targetExisted = fs::exists(to, error);
    std::unique_ptr<Engine> moved;
    try {
        moveSteps_.copy(from, to);
        moved = std::make_unique<Engine>(to, staging_, ownCopies_, userCheckoutReporter());
        // A copy whose youngest revision differs from the original's, for example 41 instead of
        // 42, is treated as an incomplete copy and rolled back.
        if (moved->repository.youngest() != youngest)
            throw std::runtime_error("the copy does not hold every revision");
    } catch (const std::exception& failed) {
        // Closes the copy's engine before its folder is deleted.
        moved.reset();
        removeCopy(to, targetExisted);
        return failure(ResultFailed, L"The repository could not be copied to " + wide(to) + L": " + describe(failed)
                                         + L". It stays in " + wide(from) + L".");
    }

    const std::string newUrl = moved->repository.rootUrl();
    const std::vector<std::string> workingCopies = workingCopiesOfJobs();
    std::vector<std::string> relocated;
    try {
        for (const std::string& folder : workingCopies) {
            moveSteps_.relocate(moved->recorder, folder, oldUrl, newUrl);
            // Only folders whose relocation returned are recorded. If the third of three fails,
            // only the first two are sent back from newUrl to oldUrl.
            relocated.push_back(folder);
        }
    } catch (const std::exception& failed) {
        relocateWorkingCopies(moved->recorder, relocated, newUrl, oldUrl);
        moved.reset();
        removeCopy(to, targetExisted);
        return failure(ResultFailed, L"The tracked folders could not follow the repository to " + wide(to) + L": "
                                         + describe(failed) + L". It stays in " + wide(from) + L".");
    }

    // The path is saved before the engine swap, so a configuration that cannot be written leaves
    // the old engine in place and undoes the relocations and the copy.
    if (!settings_.setRepositoryPath(wide(to))) {
        relocateWorkingCopies(moved->recorder, relocated, newUrl, oldUrl);
        moved.reset();
        removeCopy(to, targetExisted);
        return failure(ResultFailed, L"The configuration file " + settings_.configFile()
                                         + L" cannot be written. The repository stays in " + wide(from) + L".");
    }
    engine_ = std::move(moved);
    // Runs only after engine_ holds the moved repository.
    openHistorySession();

    try {
        moveSteps_.remove(from);
    } catch (const std::exception& failed) {
        // The move is done; only the old copy is left over.
        const std::wstring message = L"The repository is now in " + wide(to) + L". Its old folder " + wide(from)
                                     + L" could not be removed completely (" + describe(failed)
                                     + L"); you may delete it.";
        Logger::getInstance()->error(message, source);
        // Reports ResultDone together with the message, so the caller treats the move as complete.
        return {ResultDone, message};
    }
    return {};
}

} // namespace hubworks
