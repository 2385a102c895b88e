#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hubworks {

class Repository;

// A write the server refused: `path` lies in a working copy that is not a tracked folder's own
// (a checkout the user made, `workingCopy` its root), or in none at all.
class ForeignWorkingCopyError : public std::runtime_error {
public:
    ForeignWorkingCopyError(const std::string& path, const std::string& workingCopy);
    const std::string& path() const { return path_; }
    const std::string& workingCopy() const { return workingCopy_; }

private:
    std::string path_;
    std::string workingCopy_;
};

// Answers "may the server write here?". It may only where the path's working copy is a tracked
// folder's own working copy of the configured repository: its root holds a working copy of that
// repository (its UUID) whose repository path, read as a local path, is that very folder (the
// same directory on disk). Everything else is the user's: their checkout of another repository
// in or around a tracked folder, or one of this repository made elsewhere. The working copy is
// found as the library finds it, at the nearest folder holding ".svn", and every answer reads
// the disk and the working copy's records afresh, so a checkout made or removed a moment ago
// counts as it is now.
class WorkingCopyOwnership {
public:
    explicit WorkingCopyOwnership(const Repository& repository);

    // Throws ForeignWorkingCopyError for the first path whose working copy is not ours.
    void requireOurs(const std::vector<std::string>& paths) const;
    // Whether `path` lies in one of the tracked folders' own working copies.
    bool isOurs(const std::string& path) const;
    // The user's working copy in which `path` lies, below `jobFolder` or around it; none when
    // the path lies in the job folder's own working copy (or in no working copy at all).
    std::optional<std::string> userCheckoutHolding(const std::string& path, const std::string& jobFolder) const;
    // The user's working copy that the job folder is or lies in, also where the folder holds
    // a working copy of its own there (its files are the user's checkout's); none otherwise.
    std::optional<std::string> userCheckoutAround(const std::string& jobFolder) const;

    // The root of the working copy that holds `path`: the nearest folder at or above it (above
    // the nearest existing one when the path is gone) with a folder ".svn"; none outside every
    // working copy.
    static std::optional<std::string> workingCopyRootOf(const std::string& path);
    // Whether `folder` holds a working copy's administrative folder ".svn" (a link is not one).
    static bool isCheckoutRoot(const std::string& folder);

private:
    bool isOwnWorkingCopy(const std::string& root) const;

    const Repository& repository_;
};

} // namespace hubworks
