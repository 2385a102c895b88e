#pragma once

#include "rigging/WorkingCopyAdministration.h"

#include <filesystem>
#include <string>
#include <vector>

// What removing the history and the application data deletes: the repository named in the
// configuration file (only one Chronodex created), the working copies of it in the tracked
// folders, and Chronodex's data folder, each only where the checks allow it. What stays is
// decided once, before anything is deleted.
namespace rigging {

struct AppDataFolder {
    enum class Kind { Repository, WorkingCopy, DataFolder };
    Kind kind;
    std::filesystem::path path;
    std::string refusal; // why it stays; empty when it will be deleted
    FolderIdentity checked{}; // a working copy's tracked folder, as it was checked
};

class AppDataRemoval {
public:
    // Reads the configuration file (`configFile`) for the repository and the tracked folders;
    // `dataFolder` is the folder the installer names. A configuration that cannot be loaded
    // names no repository, so none is deleted. The working copies are the administrative
    // folders ".svn" at the tracked folders whose repository is the configured one (its UUID, or
    // where it cannot be read, its URL with the tracked folder's path); they go when the
    // repository goes or when the configuration goes with the data folder. One behind a tracked
    // folder that is a symbolic link stays, listed with the reason: no link is followed.
    AppDataRemoval(const std::wstring& configFile, const std::wstring& dataFolder);

    // The repository first, then its working copies, then the data folder; folders that are
    // not there are left out.
    const std::vector<AppDataFolder>& folders() const { return folders_; }
    std::vector<std::filesystem::path> foldersToDelete() const;
    // The folders the configuration tracks: they stay, with the user's files in them.
    const std::vector<std::filesystem::path>& trackedFolders() const { return trackedFolders_; }

    // Deletes one folder of folders() that was to go, checking it again just before (a working
    // copy through descriptors of the folder checked); answers why it is still there (refused
    // now or failed), or empty when it is gone.
    std::string deleteFolder(const AppDataFolder& folder) const;

private:
    void addRepository(const std::filesystem::path& repository);
    void addWorkingCopies(const std::filesystem::path& repository);
    void addDataFolder(const std::filesystem::path& dataFolder);
    std::string refusalOf(const AppDataFolder& folder) const;
    // What deleting a folder of this kind must leave: the tracked folders, for the repository
    // also the configuration file, for the data folder also a repository that stays.
    std::vector<std::filesystem::path> keptPathsFor(AppDataFolder::Kind kind) const;

    std::filesystem::path configFile_;
    std::vector<std::filesystem::path> trackedFolders_;
    ConfiguredRepository repository_; // while its working copies go
    std::vector<AppDataFolder> folders_;
};

} // namespace rigging
