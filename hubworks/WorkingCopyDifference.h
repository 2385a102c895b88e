#pragma once

#include "hubworks/SvnClient.h"
#include "platform/svn/SvnError.h"

#include <functional>
#include <string>
#include <vector>

namespace hubworks {

// What differs between a folder on disk and its working copy's records.
struct WorkingCopyDifference {
    std::vector<std::string> missing;
    std::vector<std::string> unversioned;
    std::vector<std::string> modified;  // changed (or replaced)
    std::vector<std::string> added;     // left scheduled for addition by an earlier failure
    std::vector<std::string> deleted;   // left scheduled for deletion by an earlier failure
    std::vector<std::string> kindChanged; // a file now a folder on disk, or a folder now a file
};

// Where an entry that no walk can read is named: its path and why.
using UnreadableEntryReporter = std::function<void(const std::string& path, const std::string& reason)>;

// Whether a failed call stopped on an entry the library cannot read (a name that is not UTF-8,
// a folder that cannot be listed, a path too long) rather than on the working copy itself.
bool isUnreadableEntryError(const platform::SvnError& error);

// Reads the difference below `folder` (a versioned folder) in one status walk. Where that walk
// stops on an entry the library cannot read (a name that is not UTF-8, a folder that cannot be
// listed, a path too long), the folders on the way are walked one by one and the entries of the
// folder that holds it one by one, so that exactly that entry is left out (named through
// `report`) and everything else is found. A folder that cannot be listed is named and nothing
// in it counts as missing.
WorkingCopyDifference readDifference(const SvnClient& client, const std::string& folder,
                                     const UnreadableEntryReporter& report);

} // namespace hubworks
