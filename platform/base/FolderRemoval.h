#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Recursive deletion of a folder tree behind the guards every deleting action needs: a folder
// is removed only where the path names it plainly and removing it cannot take the user's other
// files with it.
namespace platform {

struct FolderRemoval {
    enum class Outcome {
        Removed, // the tree is gone
        Missing, // there was nothing at the path
        Refused, // the guards kept it; nothing was touched
        Failed,  // removal began but an item could not be removed
    };
    Outcome outcome = Outcome::Refused;
    std::string reason; // why it was refused or failed, for the user; empty otherwise

    bool removed() const { return outcome == Outcome::Removed; }
};

// Why `folder` may not be removed, or empty when it may. Refused are: an empty or relative
// path, one with a "." or ".." component, a symbolic link (the path itself), anything but a
// folder, "/", the home folder and every folder that holds it, and every folder that is or holds
// one of `keep` (compared after resolving links on the way). One trailing "/" is ignored. A
// missing folder is not refused (there is nothing to remove).
std::string folderRemovalRefusal(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep = {});

// Removes the tree at `folder` when folderRemovalRefusal allows it. What is removed is what was
// checked: the folder is opened without following a link and checked again through its
// descriptor, and everything in it is removed relative to that descriptor, so a link swapped in
// meanwhile is never followed. Symbolic links inside the tree are removed as links; what they
// point at stays. `afterCheck` runs between the check and the removal (where tests swap a link in).
FolderRemoval removeFolderTree(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep = {},
                               const std::function<void()>& afterCheck = {});

// Removes everything inside the open folder `folder` the same way, never following a link;
// `shown` names it in the failure text. Empty when everything went, else the first failure.
std::string removeFolderContents(int folder, const std::filesystem::path& shown);

// The names in the open folder, "." and ".." left out; `failure` says why they could not all
// be read (`shown` names the folder there).
std::vector<std::string> namesInFolder(int folder, const std::filesystem::path& shown, std::string& failure);

// Whether `inner` is `outer` or lies inside it, comparing whole components of normal paths.
bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

} // namespace platform
