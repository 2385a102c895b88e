#pragma once

#include "hubworks/SvnClient.h"

#include <chrono>
#include <string>

namespace hubworks {

// The working copy takes a file as unchanged while its size and modification time equal the
// ones it noted when the file was last committed, and only then skips reading it. A rewrite of
// the same size after a commit read the file but before it took that note (or within one tick
// of the file system's clock) hides behind the note: the new content would not be recorded
// until the file changes again. These checks find such a file and make the working copy read
// it again.
class HiddenRewriteCheck {
public:
    using Clock = std::chrono::system_clock;

    explicit HiddenRewriteCheck(SvnClient& client);

    // Whether the file may have been rewritten after the commit that began at `commitStart` read
    // it: its modification time is not safely older than that start. Costs one stat.
    static bool mayBeRewrittenSince(const std::string& path, Clock::time_point commitStart);
    // Whether the working copy's note calls the file unchanged while its content differs from
    // the recorded text. Reads the file only when the note matches it.
    bool hidesChange(const std::string& path) const;
    // Moves the file's modification time off the noted one (by the least step the file system
    // keeps), so that the working copy compares its content again. Throws
    // std::filesystem::filesystem_error when the time cannot be set.
    static void makeNoteStale(const std::string& path);

private:
    bool translatesContent(const std::string& path, apr_pool_t* pool) const;

    SvnClient& client_;
};

} // namespace hubworks
