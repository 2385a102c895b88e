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

    // Completes the steps that only bring a just-committed file's record up to date (set its
    // permissions, note its size and time) where that file is no longer on disk: the user
    // deleted or renamed it, or its folder, before the commit's end. Such a step has nothing
    // left to do, but it fails on every cleanup. Their items' noted size and time are
    // forgotten, so that the working copy reads the disk. Nothing on disk is touched. Returns
    // the paths (relative to the root) whose steps were completed. Throws std::runtime_error
    // when the database cannot be changed or is of another format.
    std::vector<std::string> completeStepsOfGoneFiles() const;

private:
    std::string root_;
};

} // namespace hubworks
