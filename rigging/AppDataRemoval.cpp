#include "rigging/AppDataRemoval.h"

#include "rigging/DeleteFolderTree.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

#include <sys/stat.h>

namespace rigging {

namespace fs = std::filesystem;

namespace {

bool isThere(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isSameFolder(const fs::path& one, const fs::path& other)
{
    std::error_code oneError;
    std::error_code otherError;
    const fs::path first = fs::weakly_canonical(one, oneError);
    const fs::path second = fs::weakly_canonical(other, otherError);
    return !oneError && !otherError && first == second;
}

} // namespace

AppDataRemoval::AppDataRemoval(const std::wstring& configFile, const std::wstring& dataFolder)
    : configFile_(toFileSystemPath(configFile))
{
    ZBConfiguration configuration;
    fs::path repository;
    if (!configFile.empty() && configuration.load(configFile)) {
        repository = toFileSystemPath(FileLocation(configuration.getRepositoryPath()).getLocalPath());
        std::vector<TrackingJob> jobs;
        configuration.getTrackingJobs(jobs);
        for (const auto& job : jobs)
            trackedFolders_.push_back(toFileSystemPath(job.getPath().getLocalPath()));
    }
    if (!repository.empty())
        addRepository(repository);
    addDataFolder(toFileSystemPath(dataFolder));
}

std::vector<fs::path> AppDataRemoval::foldersToDelete() const
{
    std::vector<fs::path> paths;
    for (const auto& folder : folders_)
        if (folder.refusal.empty())
            paths.push_back(folder.path);
    return paths;
}

std::vector<AppDataFolder> AppDataRemoval::deleteFolders() const
{
    std::vector<AppDataFolder> kept;
    for (const auto& folder : folders_) {
        std::string refusal = folder.refusal.empty() ? refusalOf(folder.kind, folder.path) : folder.refusal;
        if (refusal.empty()) {
            const auto removal = deleteFolderTree(folder.path, keptPathsFor(folder.kind));
            if (!removal.removed() && removal.outcome != platform::FolderRemoval::Outcome::Missing)
                refusal = removal.reason;
        }
        if (!refusal.empty())
            kept.push_back({folder.kind, folder.path, refusal});
    }
    return kept;
}

void AppDataRemoval::addRepository(const fs::path& repository)
{
    if (!repository.is_absolute() || isThere(repository))
        folders_.push_back({AppDataFolder::Kind::Repository, repository,
                            refusalOf(AppDataFolder::Kind::Repository, repository)});
}

void AppDataRemoval::addDataFolder(const fs::path& dataFolder)
{
    if (!dataFolder.is_absolute() || isThere(dataFolder))
        folders_.push_back({AppDataFolder::Kind::DataFolder, dataFolder,
                            refusalOf(AppDataFolder::Kind::DataFolder, dataFolder)});
}

std::vector<fs::path> AppDataRemoval::keptPathsFor(AppDataFolder::Kind kind) const
{
    std::vector<fs::path> keep = trackedFolders_;
    if (kind == AppDataFolder::Kind::Repository) {
        keep.push_back(configFile_);
        return keep;
    }
    // A repository that stays (one the user made, say) stays also where it lies in the data folder.
    for (const auto& folder : folders_)
        if (folder.kind == AppDataFolder::Kind::Repository && folder.path.is_absolute()
            && !refusalOf(folder.kind, folder.path).empty())
            keep.push_back(folder.path);
    return keep;
}

std::string AppDataRemoval::refusalOf(AppDataFolder::Kind kind, const fs::path& folder) const
{
    if (kind == AppDataFolder::Kind::DataFolder
        && (!folder.is_absolute() || !isSameFolder(folder, ownDataFolder())))
        return "it is not Chronodex's data folder " + ownDataFolder().string();
    std::string refusal = platform::folderRemovalRefusal(folder, keptPathsFor(kind));
    if (!refusal.empty() || kind != AppDataFolder::Kind::Repository)
        return refusal;
    if (!isRepositoryFolder(folder))
        return "it holds no repository (no \"format\" and \"hooks\")";
    if (!isRepositoryCreatedByChronodex(folder))
        return std::string("Chronodex did not create it (no \"") + CREATED_REPOSITORY_MARKER + "\" in it)";
    return {};
}

} // namespace rigging
