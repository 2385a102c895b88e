#pragma once

#include "hubworks/FolderIdentity.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hubworks {

// The list of the staging folders this server has made and not yet removed, one small file each
// in a folder of the data folder. A server killed during a restore leaves its entries behind,
// and the next start removes exactly those folders: never a folder of the user's that happens to
// bear such a name, and without searching the tracked folders for them.
class StagingRecords {
public:
    // `folder` holds the entries; an empty path keeps none.
    explicit StagingRecords(std::filesystem::path folder) : folder_(std::move(folder)) {}

    struct Entry {
        std::filesystem::path file; // the entry itself
        std::filesystem::path staging;
        FolderIdentity identity;
    };

    // Lists the staging folder just made, by its identity (with its birth time) so that only
    // that folder is ever removed by the entry. Throws platform::SystemError.
    Entry add(const std::filesystem::path& staging, const FolderIdentity& identity) const;
    // Takes the entry back once its folder has gone.
    static void remove(const Entry& entry) noexcept;

    // The entries there now (those of restores that did not finish, when read at a start).
    // Unreadable entries are dropped. Throws platform::SystemError when the folder is there but
    // cannot be read.
    std::vector<Entry> entries() const;

    struct LeftBehind {
        std::string path;
        std::string failure; // empty when it was removed
    };
    // Removes the folders of `entries` that are still the folders made (checked through their
    // own descriptor, opened without following a link), and the entries whose folders have gone.
    // An entry whose folder cannot be reached now (a disk not mounted) or not removed stays for
    // the next start.
    static std::vector<LeftBehind> removeLeftBehind(const std::vector<Entry>& entries);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace hubworks
