#pragma once

#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <svn_client.h>
#include <svn_dirent_uri.h>
#include <svn_pools.h>
#include <svn_wc.h>

#include <cstdio>
#include <string>
#include <vector>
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

// A commit cut short at its end, as a server killed there leaves it: the repository holds the
// revision and the working copy its records, while the steps that would set each committed
// file's permissions and note its size and time wait for the next clean-up, with the working
// copy left locked. A child process commits `targets` with the library and is ended the moment
// the library would take those steps (its first look for a cancellation after the revision).
// Call it before the test starts threads of its own.
inline void leaveCommitUnfinished(const std::vector<std::string>& targets)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static bool committed = false;
        apr_pool_t* pool = svn_pool_create(nullptr);
        svn_client_ctx_t* context = nullptr;
        if (svn_error_t* error = svn_client_create_context2(&context, nullptr, pool)) {
            svn_error_clear(error);
            ::_exit(1);
        }
        context->log_msg_func3 = [](const char** message, const char** file, const apr_array_header_t*, void*,
                                    apr_pool_t*) -> svn_error_t* {
            *message = "cut short";
            *file = nullptr;
            return SVN_NO_ERROR;
        };
        context->cancel_func = [](void*) -> svn_error_t* {
            if (committed)
                ::_exit(9);
            return SVN_NO_ERROR;
        };
        apr_array_header_t* paths = apr_array_make(pool, static_cast<int>(targets.size()), sizeof(const char*));
        for (const std::string& target : targets)
            APR_ARRAY_PUSH(paths, const char*) = svn_dirent_internal_style(target.c_str(), pool);
        svn_error_t* error = svn_client_commit6(
            paths, svn_depth_infinity, FALSE, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr,
            [](const svn_commit_info_t*, void*, apr_pool_t*) -> svn_error_t* {
                committed = true;
                return SVN_NO_ERROR;
            },
            nullptr, context, pool);
        svn_error_clear(error);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the commit was not cut short at its end";
}

// A step the working copy owes itself and that no clean-up can take (one the library does not
// know): every clean-up of the working copy fails on it, as on a damaged record.
inline void leaveStepThatNeverCompletes(const std::string& folder)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder + "/.svn/wc.db").c_str(), &database, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(database, 10000);
    const char* const insert = "INSERT INTO work_queue (work) VALUES (CAST('(never-completes x)' AS BLOB))";
    const int inserted = sqlite3_exec(database, insert, nullptr, nullptr, nullptr);
    sqlite3_close(database);
    ASSERT_EQ(inserted, SQLITE_OK);
}

// A commit cut short after the repository made its revision and before the working copy took
// note of it (a server killed in between): the working copy still adds `item`, which the
// repository already holds at `itemUrl`.
inline void leaveRevisionUnnoted(const std::string& item, const std::string& itemUrl)
{
    runProgramOrThrow({"svn", "import", "--quiet", "--non-interactive", "-m", "added", item, itemUrl});
    runProgramOrThrow({"svn", "add", "--quiet", "--non-interactive", item});
}

// The same for a change of `file`, which the working copy still calls modified: the repository
// holds its content at `fileUrl` in a revision the working copy does not know.
inline void leaveChangeUnnoted(const std::string& file, const std::string& fileUrl, const std::string& scratch)
{
    runProgramOrThrow({"svn", "checkout", "--quiet", "--non-interactive", "--depth", "empty",
                       fileUrl.substr(0, fileUrl.rfind('/')), scratch});
    const std::string name = file.substr(file.rfind('/') + 1);
    runProgramOrThrow({"svn", "update", "--quiet", "--non-interactive", scratch + "/" + name});
    runProgramOrThrow({"cp", file, scratch + "/" + name});
    runProgramOrThrow({"svn", "commit", "--quiet", "--non-interactive", "-m", "modified", scratch});
}

// The working copy's records as they are now, put back over newer ones later: what a server
// killed after the repository made a revision, before the working copy took note of it, leaves
// (the revision's new file texts stay beside them, as they do then).
class RecordsBeforeCommit {
public:
    explicit RecordsBeforeCommit(const std::string& folder)
        : database_(folder + "/.svn/wc.db"), saved_(readWhole(database_))
    {
    }

    // In place, so that a connection still open sees the change; call it while nothing writes.
    void putBack() const
    {
        std::FILE* file = std::fopen(database_.c_str(), "r+b");
        ASSERT_NE(file, nullptr) << database_;
        const bool written = std::fwrite(saved_.data(), 1, saved_.size(), file) == saved_.size();
        const bool truncated = ::ftruncate(::fileno(file), static_cast<off_t>(saved_.size())) == 0;
        ASSERT_EQ(std::fclose(file), 0);
        ASSERT_TRUE(written && truncated) << database_;
    }

private:
    static std::string readWhole(const std::string& path)
    {
        std::string content;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr) << path;
        if (!file)
            return content;
        char block[65536];
        for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;)
            content.append(block, read);
        std::fclose(file);
        return content;
    }

    std::string database_;
    std::string saved_;
};

} // namespace chxtest
