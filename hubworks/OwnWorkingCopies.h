#pragma once

#include "hubworks/FolderIdentity.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace hubworks {

// The working copies this server made, one for each tracked folder, kept in a file of the data
// folder across starts. A working copy is known as the server's own from this record: its root,
// its ".svn" folder's identity with its birth time, the repository's UUID and the path it checks
// out in that repository. Not from whether its database can be read: one whose database is gone,
// cut short or overwritten, or that a command of the user's pointed at another path, is still the
// server's own, to be rebuilt, never taken for a checkout of the user's. A ".svn" made again in
// its place (by the user, with the same inode number) has another birth time, and is not.
// Safe from any thread.
class OwnWorkingCopies {
public:
    struct Made {
        std::string root;
        FolderIdentity administration; // of the ".svn" folder made
        std::string uuid;
        std::string relpath; // the path checked out, below the repository's root
    };

    // `file` keeps the record; an empty path keeps it for this run only.
    explicit OwnWorkingCopies(std::filesystem::path file);

    // Notes the working copy just made at `root` (its ".svn" as it is now). Answers false, with
    // one ERROR line, where the record could not be written.
    bool made(const std::string& root, const std::string& uuid, const std::string& relpath);
    // What was noted of `root`, where its ".svn" (looked at without following a link) is still
    // the one made.
    std::optional<Made> madeAt(const std::string& root) const;
    // The same for the ".svn" folder open at `administration`: what is checked is what is acted
    // on.
    std::optional<Made> madeAt(int administration, const std::string& root) const;
    // What was noted of `root`, whatever is there now.
    std::optional<Made> noted(const std::string& root) const;
    // The working copy at `root` is gone (or no longer the server's).
    void forget(const std::string& root);

private:
    void read();
    void writeLocked() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, Made> made_; // by root
};

} // namespace hubworks
