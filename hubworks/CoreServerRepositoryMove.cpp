#include "hubworks/CoreServer.h"
#include "hubworks/CoreServerInternals.h"

namespace hubworks {

using namespace core_server;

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
    std::lock_guard lock(mutex_);
    if (!hasRepository())
        return failure(ResultNoRepository, L"There is no repository to move.");
    const std::string folder = localPath(newPath);
    const ErrorResult check = checkNewRepositoryFolder(folder);
    if (check.code != ResultDone)
        return check;
    // The worker records nothing meanwhile: it needs the lock held here.
    const ErrorResult moved = moveRepository(engine_->repository.folder(), folder);
    if (moved.code == ResultDone)
        for (const TrackingJob& job : settings_.jobs()) {
            watchpost_.unwatchJob(job);
            watchpost_.watchJob(job);
        }
    return moved;
}

ErrorResult CoreServer::moveRepository(std::string from, std::string to)
{
    const std::string oldUrl = engine_->repository.rootUrl();
    engine_.reset();
    std::error_code error;
    try {
        fs::create_directories(fs::path(to).parent_path());
        if (fs::exists(to, error))
            fs::remove(to);
        fs::rename(from, to, error);
        if (error == std::errc::cross_device_link) {
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            fs::remove_all(from);
        } else if (error) {
            throw fs::filesystem_error("rename", from, to, error);
        }
    } catch (const std::exception& failed) {
        fs::remove_all(to, error);
        openRepository();
        return failure(ResultFailed, L"The repository could not be moved: " + describe(failed));
    }
    try {
        engine_ = std::make_unique<Engine>(to);
        for (const TrackingJob& job : settings_.jobs())
            engine_->recorder.relocate(utf8(job.getPath().getLocalPath()), oldUrl, engine_->repository.rootUrl());
    } catch (const std::exception& failed) {
        Logger::getInstance()->errorf(source, L"Working copies could not follow the repository: %s",
                                      describe(failed).c_str());
    }
    if (!settings_.setRepositoryPath(wide(to)))
        return failure(ResultFailed, L"The repository was moved to " + wide(to) + L", but the configuration file "
                                         + settings_.configFile() + L" cannot be written.");
    return {};
}

} // namespace hubworks
