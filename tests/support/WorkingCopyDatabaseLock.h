#pragma once

#include <filesystem>

namespace chxtest {

// Holds the lock that a Subversion client holds on a working copy's database (.svn/wc.db)
// while it writes: readers of the working copy find it busy until this object is released.
// Takes the database's own write lock as an open-file-description lock, which conflicts with
// the locks of every other open of the file, in this process too.
class WorkingCopyDatabaseLock {
public:
    explicit WorkingCopyDatabaseLock(const std::filesystem::path& workingCopy);
    ~WorkingCopyDatabaseLock();
    WorkingCopyDatabaseLock(const WorkingCopyDatabaseLock&) = delete;
    WorkingCopyDatabaseLock& operator=(const WorkingCopyDatabaseLock&) = delete;

    void release();

private:
    int fd_ = -1;
};

} // namespace chxtest
