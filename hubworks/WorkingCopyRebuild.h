#pragma once

#include "hubworks/Repository.h"
#include "hubworks/StagingRecords.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyOwnership.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hubworks {

// A rebuild that the disk of the tracked folder has no room for: the user must free space.
class RebuildNeedsSpaceError : public std::runtime_error {
public:
    RebuildNeedsSpaceError(const std::string& what, std::uintmax_t needed) : std::runtime_error(what), needed_(needed) {}
    // About how many bytes the rebuild needs free; 0 where that is not known.
    std::uintmax_t needed() const { return needed_; }

private:
    std::uintmax_t needed_;
};

// Makes a new working copy for a tracked folder whose own cannot be cleaned up any more (a step
// it owes itself fails on every try, a damaged record). A fresh working copy of the folder's
// repository path at the newest revision is checked out in a hidden staging folder in the
// tracked folder (on its file system, also where it is the top of a disk); its administrative
// folder then takes the place of the old one in one exchange, and the old one goes with the
// staging folder once the new one works. The user's files are never written: whatever differs
// from the newest revision is found by the next catch-up, and the history stays as it is. A
// server killed half-way leaves either the old working copy (the rebuild is done again) or the
// new one, and a staging folder the next start removes.
class WorkingCopyRebuild {
public:
    WorkingCopyRebuild(SvnClient& client, const Repository& repository, const WorkingCopyOwnership& ownership,
                       StagingRecords staging, OwnWorkingCopies& made);

    // Rebuilds the working copy whose root is `root`, only where it is a tracked folder's own:
    // one the server made (also where its database cannot be read or it records another path,
    // rebuilt from the path it was made of), or one that reads as the folder's own. The new one
    // is noted as made. Throws ForeignWorkingCopyError, RebuildNeedsSpaceError (checked before
    // anything is written, and where the disk filled up on the way), platform::SvnError or
    // platform::SystemError; the old working copy is then in place.
    void rebuild(const std::string& root);
    // About the free space a rebuild of the working copy at `root` needs: the staging folder
    // holds the recorded text of every file twice (the new records and the checked-out file).
    static std::uintmax_t spaceNeeded(const std::string& root);

private:
    void checkOutInto(const std::string& url, const std::string& folder);
    // Checks the new working copy out in the staging folder in `root`; where the library stops at
    // the old one's database, damaged, it is set aside in the old ".svn" first.
    void checkOutBeside(const std::string& url, const std::string& root, const std::string& staged);
    // Renames the database of the server's own working copy at `root` aside where the library
    // cannot read it; answers whether it did.
    bool setUnreadableDatabaseAside(const std::string& root);
    // Notes the size and time of the files that equal their recorded text, so that later
    // comparisons need not read them.
    void noteUnchangedFiles(const std::string& root);

    SvnClient& client_;
    const Repository& repository_;
    // The path in the repository the working copy at `root` is rebuilt from.
    std::string pathToRebuild(const std::string& root) const;

    const WorkingCopyOwnership& ownership_;
    StagingRecords staging_;
    OwnWorkingCopies& made_;
};

} // namespace hubworks
