#pragma once

#include "hubworks/FolderIdentity.h"
#include "hubworks/StagingRecords.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hubworks {

// Folders of the server's own whose removal could not end when it was asked for, because a file
// in them was still open in another process: a FUSE file system keeps an open file that was
// removed under a hidden name until it is closed, so its folder cannot go yet (Watchpost closes
// a working copy's database only some moments after the job's watch ended). Each such folder is
// tried again until its files are closed, for `patience`; one still there then is listed in the
// data folder (by its identity with its birth time, so that only that folder is ever removed by
// the entry)
// and removed at the next start or the next removal of a tracked folder.
class UnfinishedRemovals {
public:
    struct Options {
        std::chrono::milliseconds patience{10000};
        std::chrono::milliseconds step{100};
    };

    // `folder` holds the entries; an empty path keeps none.
    explicit UnfinishedRemovals(std::filesystem::path folder);

    // Removes `leftover`, the folder of this identity whose removal stopped at files held open,
    // once they are closed. Answers empty when it is gone, else why it is still there; then it is
    // listed for later. Throws platform::SystemError when the list cannot be written.
    std::string removeOnceClosed(const std::filesystem::path& leftover, FolderIdentity identity) const;

    // Removes the listed folders that can go now; answers those still there, with why.
    std::vector<StagingRecords::LeftBehind> finishListed() const;

    void setOptions(Options options) { options_ = options; }

private:
    StagingRecords records_;
    Options options_;
};

} // namespace hubworks
