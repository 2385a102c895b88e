#pragma once

#include <functional>
#include <string>

namespace hubworks {

class WorkingCopyRecorder;

// The file-system steps of a repository move. Each throws when it fails; tests replace one
// to make it fail.
struct RepositoryMoveSteps {
    std::function<void(const std::string& from, const std::string& to)> copy;
    std::function<void(WorkingCopyRecorder& recorder, const std::string& workingCopy, const std::string& fromUrl,
                       const std::string& toUrl)>
        relocate;
    std::function<void(const std::string& folder)> remove;

    // Copies the folder's tree, points the working copy at the new URL, removes a tree.
    static RepositoryMoveSteps standard();
};

} // namespace hubworks
