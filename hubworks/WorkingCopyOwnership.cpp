/*
 * Implements the ownership checks of WorkingCopyOwnership: each answer comes from the shared
 * platform rule, narrowed by what OwnWorkingCopies noted of the working copies the server made. A
 * noted working copy counts only when its uuid matches this repository's. requireOurs throws
 * ForeignWorkingCopyError at the first path that lies in no working copy, or in one the rule does
 * not call own. The user-checkout queries never name a root the server made.
 */
#include "hubworks/WorkingCopyOwnership.h"

#include "hubworks/Repository.h"
#include "platform/svn/SvnPath.h"

#include <map>

namespace hubworks {

namespace {

// Gives the parent of a slash-separated path: "/a/b" gives "/a", while "/a" or a path with no
// slash gives "/".
std::string folderAbove(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

} // namespace

// An empty workingCopy means the path lies in no working copy at all, which picks the first
// message.
ForeignWorkingCopyError::ForeignWorkingCopyError(const std::string& path, const std::string& workingCopy)
    : std::runtime_error(workingCopy.empty()
                             ? path + " lies in no working copy of a tracked folder; nothing is written there"
                             : path + " lies in " + workingCopy
                                   + ", a working copy that is not a tracked folder's own; nothing is written there"),
      path_(path), workingCopy_(workingCopy)
{
}

WorkingCopyOwnership::WorkingCopyOwnership(const Repository& repository, const OwnWorkingCopies& made)
    : rule_(platform::HistoryRepository{repository.rootUrl(), repository.uuid()}), made_(made)
{
}

std::optional<OwnWorkingCopies::Made> WorkingCopyOwnership::madeHere(const std::string& root) const
{
    return ofThisRepository(made_.madeAt(platform::canonicalPath(root)));
}

std::optional<OwnWorkingCopies::Made> WorkingCopyOwnership::madeHere(int administration, const std::string& root) const
{
    return ofThisRepository(made_.madeAt(administration, platform::canonicalPath(root)));
}

std::optional<OwnWorkingCopies::Made>
WorkingCopyOwnership::ofThisRepository(std::optional<OwnWorkingCopies::Made> made) const
{
    // While this repository's uuid is empty, nothing counts as made here, even a note whose uuid
    // is empty too.
    if (!made || rule_.repository().uuid.empty() || made->uuid != rule_.repository().uuid)
        return std::nullopt;
    return made;
}

bool WorkingCopyOwnership::isOurs(const std::string& path) const { return rule_.isOurs(path); }

void WorkingCopyOwnership::requireOurs(const std::vector<std::string>& paths) const
{
    // Items of one write mostly share their working copy: each root is judged once.
    std::map<std::string, bool> ownRoots;
    for (const std::string& path : paths) {
        const std::optional<platform::WorkingCopyRoot> root = rule_.rootOf(path);
        // A path outside every working copy fails at once, with an empty working copy name.
        if (!root)
            throw ForeignWorkingCopyError(path, "");
        auto known = ownRoots.find(root->folder);
        if (known == ownRoots.end())
            known = ownRoots.emplace(root->folder, rule_.isOwn(*root)).first;
        // The first foreign path throws, and the paths after it are not checked.
        if (!known->second)
            throw ForeignWorkingCopyError(path, root->folder);
    }
}

std::optional<std::string> WorkingCopyOwnership::userCheckoutHolding(const std::string& path, const std::string&) const
{
    const std::optional<platform::WorkingCopyRoot> root = rule_.userCheckoutHolding(path);
    // A root the server made is never reported as the user's checkout, even where the rule does
    // not call it own; the job folder argument is not used.
    if (!root || madeHere(root->folder))
        return std::nullopt;
    return root->folder;
}

std::optional<std::string> WorkingCopyOwnership::userCheckoutAround(const std::string& jobFolder) const
{
    return userCheckoutHolding(jobFolder, jobFolder);
}

std::optional<platform::WorkingCopyRoot> WorkingCopyOwnership::userCheckoutAbove(const std::string& jobFolder) const
{
    const std::optional<platform::WorkingCopyRoot> own = rule_.rootOf(jobFolder);
    // Only a job folder in an own or server-made working copy other than "/" can have a user's
    // checkout above it. The search starts above that root: a root "/home/docs" is searched from
    // "/home".
    if (!own || own->folder == "/" || !isOwnOrMade(*own))
        return std::nullopt;
    return rule_.userCheckoutHolding(folderAbove(own->folder));
}

bool WorkingCopyOwnership::isWorkingCopyRoot(const std::string& folder) const
{
    const std::optional<platform::WorkingCopyRoot> root = rule_.rootOf(folder);
    // True only when the found root equals the folder in canonical form, so a folder lying deeper
    // inside a working copy gives false.
    return root && root->folder == platform::canonicalPath(folder);
}

} // namespace hubworks
