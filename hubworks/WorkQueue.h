#pragma once

#include <string>
#include <vector>

namespace hubworks {

// One step a working copy still owes itself: the library writes its steps into the working
// copy's database before it takes them, and a cleanup takes those left over, in order.
struct WorkItem {
    std::string operation;    // "file-commit", "file-install", ...
    std::string relativePath; // the item it acts on, relative to the working copy's root
};

// The operation and path of one stored step: a list of atoms written either bare
// ("(file-commit a/b.txt)") or after their length ("(file-commit 10 a b/c.txt)"); false when
// the text is not such a list.
bool parseWorkItem(const std::string& stored, WorkItem& item);

// The unfinished steps of the working copy whose root is `root`, read from its database (the
// library's format 31, that of the versions 1.8 to 1.14; another format is left alone). The
// caller makes sure the working copy is one the server alone writes.
class WorkQueue {
public:
    explicit WorkQueue(std::string root) : root_(std::move(root)) {}

    // Oldest first. Throws std::runtime_error when the database cannot be read.
    std::vector<WorkItem> pending() const;

    // Completes, in place of the library's clean-up, the steps that would act on whatever the
    // path holds now rather than on the file they were written for. The steps that only set a
    // committed file's permissions and note its size and time are always completed so: the
    // user's item keeps its modes, and its note is forgotten, so that the working copy reads it
    // again (a change made since the commit would otherwise pass as committed). The steps that
    // write or remove a file are completed so only where the path holds another kind of item
    // or lies beyond a link or a file. Nothing on disk is touched. Returns the paths (relative
    // to the root) whose steps were completed. Throws std::runtime_error when the database
    // cannot be changed or is of another format.
    std::vector<std::string> completeFileSteps() const;

private:
    std::string root_;
};

} // namespace hubworks
