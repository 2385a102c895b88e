#pragma once

#include <string>
#include <vector>

namespace hubworks {

// A hidden temporary folder beside a target ("/docs/.chronodex-Xa81Qz" for "/docs/a.txt"):
// on the target's own file system, so that what is written in it moves into place with one
// rename, and a crash leaves the old item or the new one, never a part of one. Its name is
// made unique by the system, not guessed; it is removed with whatever is left in it.
class StagingFolder {
public:
    // Throws platform::SystemError when the folder cannot be made.
    explicit StagingFolder(const std::string& target);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Where to write the new item.
    const std::string& item() const { return item_; }
    // Renames the new item over the target. A file target keeps its mode. Throws
    // platform::SystemError (the target is then as it was).
    void moveIntoPlace();

    // A staging folder that a server killed half way left behind, and why it could not be
    // removed (empty when it was).
    struct LeftBehind {
        std::string path;
        std::string failure;
    };
    // Removes the staging folders left anywhere in `folder`: only folders named as this class
    // names them and owned by this user, each checked through its own descriptor; no link is
    // followed and no ".svn" entered. Throws platform::SystemError when `folder` is there but
    // cannot be opened.
    static std::vector<LeftBehind> removeLeftBehind(const std::string& folder);

private:
    std::string target_;
    std::string folder_;
    std::string item_;
};

} // namespace hubworks
