#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What removing the history and the application data deletes: the repository named in the
// configuration file (only one Chronodex created) and Chronodex's data folder, each only where
// the checks allow it.
namespace rigging {

struct AppDataFolder {
    enum class Kind { Repository, DataFolder };
    Kind kind;
    std::filesystem::path path;
    std::string refusal; // why it stays; empty when it will be deleted
};

class AppDataRemoval {
public:
    // Reads the configuration file (`configFile`) for the repository and the tracked folders;
    // `dataFolder` is the folder the installer names. A configuration that cannot be loaded
    // names no repository, so none is deleted.
    AppDataRemoval(const std::wstring& configFile, const std::wstring& dataFolder);

    // The repository first, then the data folder; folders that are not there are left out.
    const std::vector<AppDataFolder>& folders() const { return folders_; }
    std::vector<std::filesystem::path> foldersToDelete() const;

    // Deletes the folders that may go, checking each again just before; answers the folders
    // that stayed, with the reason (refused before or failed now).
    std::vector<AppDataFolder> deleteFolders() const;

private:
    void addRepository(const std::filesystem::path& repository);
    void addDataFolder(const std::filesystem::path& dataFolder);
    std::string refusalOf(AppDataFolder::Kind kind, const std::filesystem::path& folder) const;
    // What deleting a folder of this kind must leave: the tracked folders, for the repository
    // also the configuration file, for the data folder also a repository that stays.
    std::vector<std::filesystem::path> keptPathsFor(AppDataFolder::Kind kind) const;

    std::filesystem::path configFile_;
    std::vector<std::filesystem::path> trackedFolders_;
    std::vector<AppDataFolder> folders_;
};

} // namespace rigging
