#pragma once

#include <gtest/gtest.h>
#include <svn_pools.h>
#include <svn_wc.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace chxtest {

// A writer of the working copy that ends without releasing its lock, as a server killed in
// the middle of a commit does: a child process takes the lock with the library and exits.
// Call it before the test starts threads of its own.
inline void leaveWorkingCopyLocked(const std::string& folder)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        apr_pool_t* pool = svn_pool_create(nullptr);
        svn_wc_adm_access_t* access = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        svn_error_t* error = svn_wc_adm_open3(&access, nullptr, folder.c_str(), TRUE, -1, nullptr, nullptr, pool);
#pragma GCC diagnostic pop
        ::_exit(error ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace chxtest
