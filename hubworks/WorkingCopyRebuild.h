#pragma once

#include "hubworks/Repository.h"
#include "hubworks/StagingRecords.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyOwnership.h"

#include <string>

namespace hubworks {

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
                       StagingRecords staging);

    // Rebuilds the working copy whose root is `root`, only where it is a tracked folder's own.
    // Throws ForeignWorkingCopyError, platform::SvnError or platform::SystemError; the old
    // working copy is then in place.
    void rebuild(const std::string& root);

private:
    void checkOutInto(const std::string& url, const std::string& folder);
    // Notes the size and time of the files that equal their recorded text, so that later
    // comparisons need not read them.
    void noteUnchangedFiles(const std::string& root);

    SvnClient& client_;
    const Repository& repository_;
    const WorkingCopyOwnership& ownership_;
    StagingRecords staging_;
};

} // namespace hubworks
