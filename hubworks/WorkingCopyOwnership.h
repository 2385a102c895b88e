#pragma once

#include "hubworks/OwnWorkingCopies.h"
#include "platform/svn/WorkingCopyOwnership.h"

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

// Answers "may the server write here?" for the configured repository, through the one rule every
// part shares (platform::WorkingCopyOwnership): only where the path's working copy is a tracked
// folder's own. Everything else is the user's: their checkout of another repository in or around a
// tracked folder, or one of this repository made elsewhere. A folder ".svn" that holds no working
// copy makes no checkout. Answers are remembered per working copy and renewed when a ".svn" along
// the path changes, so a checkout made or removed a moment ago counts as it is now.
// A working copy the server made (OwnWorkingCopies) is never the user's, also where it cannot be
// read or records another path: it is not written either until it is rebuilt.
class WorkingCopyOwnership {
public:
    WorkingCopyOwnership(const Repository& repository, const OwnWorkingCopies& made);

    // Throws ForeignWorkingCopyError for the first path whose working copy is not ours.
    void requireOurs(const std::vector<std::string>& paths) const;
    // Whether `path` lies in one of the tracked folders' own working copies.
    bool isOurs(const std::string& path) const;
    // The user's working copy in which `path` lies, below `jobFolder` or around it; none when
    // the path lies in a tracked folder's own working copy (or in no working copy at all).
    std::optional<std::string> userCheckoutHolding(const std::string& path, const std::string& jobFolder) const;
    // The user's working copy that holds the job folder's items (the folder is it or lies in it
    // without a working copy of its own): nothing of the job can be recorded. None otherwise.
    std::optional<std::string> userCheckoutAround(const std::string& jobFolder) const;
    // The user's working copy that holds the job folder while the folder is a working copy of
    // its own (recorded as before; the user's checkout shows it as not versioned).
    std::optional<platform::WorkingCopyRoot> userCheckoutAbove(const std::string& jobFolder) const;

    // What the server noted of the working copy it made at the root `root`, of this repository,
    // where its ".svn" is still the one made; whether it can be read does not matter.
    std::optional<OwnWorkingCopies::Made> madeHere(const std::string& root) const;
    // The same for the ".svn" folder open at `administration`, checked on that descriptor.
    std::optional<OwnWorkingCopies::Made> madeHere(int administration, const std::string& root) const;

    // The working copy that holds `path`, as the library finds it; none outside every working copy.
    std::optional<platform::WorkingCopyRoot> rootOf(const std::string& path) const { return rule_.rootOf(path); }
    // Whether `folder` is the root of a working copy (its ".svn" holds one the library opens).
    bool isWorkingCopyRoot(const std::string& folder) const;
    // Forgets what was read of the working copies (after the server replaced or relocated one).
    void forget() const { rule_.forget(); }
    const platform::WorkingCopyOwnership& rule() const { return rule_; }

private:
    bool isOwnOrMade(const platform::WorkingCopyRoot& root) const { return rule_.isOwn(root) || madeHere(root.folder); }
    std::optional<OwnWorkingCopies::Made> ofThisRepository(std::optional<OwnWorkingCopies::Made> made) const;

    platform::WorkingCopyOwnership rule_;
    const OwnWorkingCopies& made_;
};

} // namespace hubworks
