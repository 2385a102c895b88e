/*
 * Works out, before anything is deleted, which of three kinds of folder removal may delete, then
 * deletes them one at a time. The constructor reads the configuration and fills folders_ in a set
 * order: the repository, then the data folder, then the working copies, which are inserted ahead
 * of the data folder. Each entry's refusal is fixed when it is listed, and keptPathsFor reads
 * those refusals. foldersToDelete lists the entries with no refusal, and deleteFolder checks each
 * one again just before it removes it. Shared state: configFile_, trackedFolders_, repository_ and
 * folders_.
 */
#include "rigging/AppDataRemoval.h"

#include "rigging/DeleteFolderTree.h"
#include "rigging/WorkingCopyAdministration.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

#include <algorithm>

#include <sys/stat.h>

namespace rigging {

namespace fs = std::filesystem;

namespace {

// lstat does not follow a symbolic link, so a link counts as there even when its target is
// missing.
bool isThere(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// weakly_canonical resolves links, "." and "..". An error on either side answers false, so a
// folder whose comparison fails is treated as a different folder and refused.
bool isSameFolder(const fs::path& one, const fs::path& other)
{
    std::error_code oneError;
    std::error_code otherError;
    const fs::path first = fs::weakly_canonical(one, oneError);
    const fs::path second = fs::weakly_canonical(other, otherError);
    return !oneError && !otherError && first == second;
}

} // namespace

// The order of the add calls matters. The data folder's refusal reads the repository's entry, and
// addWorkingCopies reads both entries.
AppDataRemoval::AppDataRemoval(const std::wstring& configFile, const std::wstring& dataFolder)
    : configFile_(toFileSystemPath(configFile))
{
    ZBConfiguration configuration;
    fs::path repository;
    // No configuration (nothing was installed, or it was deleted before) names nothing: no error.
    if (!configFile.empty() && isThere(configFile_) && configuration.load(configFile)) {
        repository = toFileSystemPath(FileLocation(configuration.getRepositoryPath()).getLocalPath());
        std::vector<TrackingJob> jobs;
        configuration.getTrackingJobs(jobs);
        for (const auto& job : jobs)
            trackedFolders_.push_back(toFileSystemPath(job.getPath().getLocalPath()));
    }
    // This comes before addDataFolder: keptPathsFor(DataFolder) keeps a repository whose refusal
    // is already set.
    if (!repository.empty())
        addRepository(repository);
    addDataFolder(toFileSystemPath(dataFolder));
    // An unloaded configuration leaves repository empty, so no working copy is listed.
    if (!repository.empty())
        addWorkingCopies(repository);
}

std::vector<fs::path> AppDataRemoval::foldersToDelete() const
{
    std::vector<fs::path> paths;
    for (const auto& folder : folders_)
        if (folder.refusal.empty())
            paths.push_back(folder.path);
    return paths;
}

// The refusal recorded at listing time wins first. A working copy is removed from its tracked
// folder (the parent of ".svn") against the identity recorded at the check. The other kinds run
// refusalOf again, because the disk may have changed since listing.
std::string AppDataRemoval::deleteFolder(const AppDataFolder& folder) const
{
    if (!folder.refusal.empty())
        return folder.refusal;
    if (folder.kind == AppDataFolder::Kind::WorkingCopy)
        return removeWorkingCopyAdministration(folder.path.parent_path(), folder.checked, repository_);
    if (std::string refusal = refusalOf(folder); !refusal.empty())
        return refusal;
    const auto removal = deleteFolderTree(folder.path, keptPathsFor(folder.kind));
    // A folder that is already gone counts as deleted and gives an empty answer.
    if (!removal.removed() && removal.outcome != platform::FolderRemoval::Outcome::Missing)
        return removal.reason;
    return {};
}

void AppDataRemoval::addRepository(const fs::path& repository)
{
    // A relative path is listed even though it cannot be checked, so that its refusal is shown. An
    // absolute path that is absent is left out.
    if (!repository.is_absolute() || isThere(repository)) {
        AppDataFolder folder{AppDataFolder::Kind::Repository, repository, {}};
        folder.refusal = refusalOf(folder);
        folders_.push_back(folder);
    }
}

// The working copies are the tracking's state: they go with the repository, and also with the
// configuration (the jobs) when a repository that stays outlives it, for a folder that holds one
// could never be tracked again.
void AppDataRemoval::addWorkingCopies(const fs::path& repository)
{
    // A data folder counts only when the configuration file lies at or inside it, since only then
    // does the configuration go with it.
    const auto goes = [&](AppDataFolder::Kind kind) {
        return std::any_of(folders_.begin(), folders_.end(), [&](const AppDataFolder& folder) {
            return folder.kind == kind && folder.refusal.empty()
                   && (kind != AppDataFolder::Kind::DataFolder || platform::isSameOrInside(configFile_, folder.path));
        });
    };
    if (!goes(AppDataFolder::Kind::Repository) && !goes(AppDataFolder::Kind::DataFolder))
        return;
    // A UUID that cannot be read is stored as "".
    repository_ = {repository, repositoryUuid(repository).value_or("")};
    // Listed before the data folder, which goes last.
    auto position = std::find_if(folders_.begin(), folders_.end(),
                                 [](const AppDataFolder& folder) { return folder.kind == AppDataFolder::Kind::DataFolder; });
    std::vector<std::pair<fs::path, WorkingCopyCheck>> checks;
    for (const fs::path& tracked : trackedFolders_)
        checks.emplace_back(tracked, checkWorkingCopy(tracked, repository_));
    // A link to a tracked folder whose ".svn" goes leaves nothing behind.
    const auto goesAnyway = [&](const FolderIdentity& target) {
        return std::any_of(checks.begin(), checks.end(), [&](const auto& other) {
            return other.second.verdict == WorkingCopyCheck::Verdict::Ours && other.second.folder == target;
        });
    };
    for (const auto& [tracked, check] : checks) {
        // A link whose target is also tracked directly and is "Ours" is skipped, because that
        // target's ".svn" is listed and goes anyway.
        if (check.verdict == WorkingCopyCheck::Verdict::None
            || (check.verdict == WorkingCopyCheck::Verdict::OursBehindLink && goesAnyway(check.folder)))
            continue;
        AppDataFolder folder{AppDataFolder::Kind::WorkingCopy, tracked / ".svn", {}, check.folder};
        if (check.verdict == WorkingCopyCheck::Verdict::OursBehindLink)
            folder.refusal = "the tracked folder is a symbolic link to " + check.linkTarget.string()
                             + ", which the removal does not follow; to track that folder again, delete "
                             + (check.linkTarget / ".svn").string() + " yourself";
        // The position is advanced past each insert, so the working copies keep the order of
        // trackedFolders_. They all come before the data folder, or go at the end when there is
        // none.
        position = std::next(folders_.insert(position, folder));
    }
}

void AppDataRemoval::addDataFolder(const fs::path& dataFolder)
{
    if (!dataFolder.is_absolute() || isThere(dataFolder)) {
        AppDataFolder folder{AppDataFolder::Kind::DataFolder, dataFolder, {}};
        folder.refusal = refusalOf(folder);
        folders_.push_back(folder);
    }
}

// The tracked folders stay for the repository and for the data folder. A configuration file inside
// the repository therefore blocks it.
std::vector<fs::path> AppDataRemoval::keptPathsFor(AppDataFolder::Kind kind) const
{
    if (kind == AppDataFolder::Kind::WorkingCopy)
        return {}; // it lies inside a tracked folder and holds nothing of the user's
    std::vector<fs::path> keep = trackedFolders_;
    if (kind == AppDataFolder::Kind::Repository) {
        keep.push_back(configFile_);
        return keep;
    }
    // A repository that stays (one the user made, say) stays also where it lies in the data
    // folder. What stays was decided before anything was deleted: a repository deleted since
    // holds nothing to keep.
    for (const auto& folder : folders_)
        if (folder.kind == AppDataFolder::Kind::Repository && folder.path.is_absolute() && !folder.refusal.empty())
            keep.push_back(folder.path);
    return keep;
}

// The checks run in order and the first one that fails gives the reason. For example, a data
// folder named as ~/.local/share/Other, compared with ~/.local/share/Chronodex, is refused at
// once. A repository must also pass the platform guards, hold "format" and "hooks", and hold the
// marker.
std::string AppDataRemoval::refusalOf(const AppDataFolder& folder) const
{
    if (folder.kind == AppDataFolder::Kind::DataFolder
        && (!folder.path.is_absolute() || !isSameFolder(folder.path, ownDataFolder())))
        return "it is not Chronodex's data folder " + ownDataFolder().string();
    std::string refusal = platform::folderRemovalRefusal(folder.path, keptPathsFor(folder.kind));
    if (!refusal.empty() || folder.kind != AppDataFolder::Kind::Repository)
        return refusal;
    if (!isRepositoryFolder(folder.path))
        return "it holds no repository (no \"format\" and \"hooks\")";
    if (!isRepositoryCreatedByChronodex(folder.path))
        return std::string("Chronodex did not create it (no \"") + CREATED_REPOSITORY_MARKER + "\" in it)";
    return {};
}

} // namespace rigging
