#pragma once

#include "hubworks/StagingRecords.h"

#include <string>

namespace hubworks {

// A hidden temporary folder beside a target ("/docs/.chronodex-Xa81Qz" for "/docs/a.txt"):
// on the target's own file system, so that what is written in it moves into place with one
// rename, and a crash leaves the old item or the new one, never a part of one. Its name is
// made unique by the system, not guessed; it is removed with whatever is left in it. While it
// exists it is listed in `records`, so that one left by a killed server is removed at the next
// start, and only such a folder.
class StagingFolder {
public:
    // Throws platform::SystemError when the folder cannot be made or listed.
    StagingFolder(const std::string& target, const StagingRecords& records);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Where to write the new item.
    const std::string& item() const { return item_; }
    // Renames the new item over the target. A file target keeps its mode. Throws
    // platform::SystemError (the target is then as it was).
    void moveIntoPlace();

private:
    std::string target_;
    std::string folder_;
    std::string item_;
    StagingRecords::Entry entry_;
};

} // namespace hubworks
