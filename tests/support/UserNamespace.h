#pragma once

#include <functional>
#include <string>

namespace chxtest {

struct ChildOutcome {
    bool skipped = false; // the machine gave no user namespace or limit of its own; `message` says why
    std::string message;  // else what `body` found wrong, or empty
};

// Runs `body` in a child process inside a user namespace of its own, where the user (mapped to
// root there) may have at most `maxInotifyWatches` inotify watches: a limit that binds that
// process alone and leaves the machine's setting as it is. `body` returns what went wrong, or
// an empty text.
ChildOutcome runInOwnUserNamespace(int maxInotifyWatches, const std::function<std::string()>& body);

} // namespace chxtest
