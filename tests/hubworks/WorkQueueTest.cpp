/*
 * Tests how stored Subversion work-queue steps are read and handled. parseWorkItem turns a stored
 * step's text into an operation and a relative path. WorkQueue is then run over a real working
 * copy made with svnadmin and svn, whose steps are inserted straight into the work_queue table of
 * .svn/wc.db. completeFileSteps completes some steps and returns their paths, and pending() lists
 * what is left. A database whose user_version was changed makes completeFileSteps throw and leaves
 * the queue untouched.
 */
#include "hubworks/WorkQueue.h"

#include "RunProgram.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using hubworks::WorkItem;
using hubworks::WorkQueue;

TEST(WorkQueueTest, AStoredStepIsReadWithItsOperationAndPath)
{
    struct Case {
        const char* stored;
        bool read;
        const char* operation;
        const char* path;
    };
    // A leading number gives the path's length in bytes. "1 b/my file.txt" is 15 bytes, so its
    // spaces and parentheses stay in the path, and "0 " gives an empty path. A length of 40 with
    // only 5 bytes left is refused. Without a number the path runs to a space, so install's two
    // trailing numbers are not part of it. Steps other than the file ones, text without
    // parentheses and empty text are all refused.
    const Case cases[] = {
        {"(file-commit big/f0.txt)", true, "file-commit", "big/f0.txt"},
        {"(file-install a.txt 1 0)", true, "file-install", "a.txt"},
        {"(file-commit 15 1 b/my file.txt)", true, "file-commit", "1 b/my file.txt"},
        {"(file-commit 7 (x).txt)", true, "file-commit", "(x).txt"},
        {"(file-commit 0 )", true, "file-commit", ""},
        {"(file-commit 40 short)", false, "", ""},
        {"(postupgrade)", false, "", ""},
        {"file-commit a.txt", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        WorkItem item;
        EXPECT_EQ(hubworks::parseWorkItem(c.stored, item), c.read) << c.stored;
        if (c.read) {
            EXPECT_EQ(item.operation, c.operation) << c.stored;
            EXPECT_EQ(item.relativePath, c.path) << c.stored;
        }
    }
}

class WorkQueueOfAWorkingCopy : public ::testing::Test {
protected:
    WorkQueueOfAWorkingCopy()
    {
        const fs::path repository = environment.root() / "repository";
        chxtest::runProgramOrThrow({"svnadmin", "create", repository.string()});
        // A real checkout is needed so that .svn/wc.db exists, with the schema and format the
        // library writes.
        chxtest::runProgramOrThrow({"svn", "checkout", "-q", "file://" + repository.string(), root.string()});
    }
    void leave(const std::string& stored) const
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((root / ".svn/wc.db").c_str(), &database), SQLITE_OK);
        // The step is spliced into the SQL text as it stands, so a stored step must contain no
        // single quote. The CAST makes it a blob, as the library stores it.
        const std::string sql = "INSERT INTO work_queue (work) VALUES (CAST('" + stored + "' AS BLOB))";
        const int inserted = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
        // The database is closed before the assertion, so a failed insert does not return from the
        // helper with the database still open.
        sqlite3_close(database);
        ASSERT_EQ(inserted, SQLITE_OK);
    }

    TestEnvironment environment;
    fs::path root = environment.root() / "wc";
};

// The steps that only set a committed file's permissions and note it are completed here whatever
// the path holds; those that write or remove a file only where another kind of item stands, or
// beyond a link or a file. The disk stays as it is.
TEST_F(WorkQueueOfAWorkingCopy, StepsAreCompletedHereWhereTheLibraryWouldActOnTheUsersItem)
{
    struct Case {
        const char* stored;
        bool completed;
    };
    const Case cases[] = {
        {"(file-commit present.txt)", true},
        {"(file-commit gone.txt)", true},
        {"(file-commit folder.txt)", true},
        {"(sync-file-flags 15 folder/gone.txt)", true},
        {"(record-fileinfo present.txt)", true},
        {"(file-install gone.txt 0 0)", false},
        {"(file-install present.txt 0 0)", false},
        {"(file-install folder.txt 0 0)", true},
        {"(file-install linked/inside.txt 0 0)", true},
        {"(file-install dangling 0 0)", true},
        {"(file-remove present.txt/below)", true},
        {"(file-remove present.txt)", false},
        {"(dir-remove folder.txt 0)", false},
    };
    TestEnvironment::writeFile(root / "present.txt", "present\n");
    TestEnvironment::writeFile(root / "folder.txt/inside.txt", "inside\n");
    TestEnvironment::writeFile(environment.root() / "elsewhere/inside.txt", "elsewhere\n");
    // These give the cases their kinds of item: a linked folder leading outside the working copy,
    // and a link that points nowhere.
    fs::create_directory_symlink(environment.root() / "elsewhere", root / "linked");
    fs::create_symlink("nowhere", root / "dangling");
    // Kept so the test can check that the permission-setting steps completed here changed nothing
    // on disk.
    const fs::perms folderMode = fs::status(root / "folder.txt").permissions();
    std::vector<std::string> completed;
    std::vector<std::string> left;
    for (const Case& c : cases) {
        leave(c.stored);
        WorkItem item;
        ASSERT_TRUE(hubworks::parseWorkItem(c.stored, item));
        (c.completed ? completed : left).push_back(item.operation + " " + item.relativePath);
    }

    std::vector<std::string> completedPaths;
    for (const std::string& step : completed)
        completedPaths.push_back(step.substr(step.find(' ') + 1));
    EXPECT_EQ(WorkQueue(root.string()).completeFileSteps(), completedPaths);

    std::vector<std::string> pending;
    // A fresh WorkQueue reads what the database still holds after the first one completed its
    // steps.
    for (const WorkItem& item : WorkQueue(root.string()).pending())
        pending.push_back(item.operation + " " + item.relativePath);
    EXPECT_EQ(pending, left);
    EXPECT_EQ(TestEnvironment::readFile(root / "present.txt"), "present\n");
    EXPECT_EQ(TestEnvironment::readFile(root / "linked/inside.txt"), "elsewhere\n");
    EXPECT_EQ(fs::status(root / "folder.txt").permissions(), folderMode);
    EXPECT_FALSE(fs::exists(root / "gone.txt"));
}

TEST_F(WorkQueueOfAWorkingCopy, AnotherFormatIsLeftToTheLibrary)
{
    leave("(file-commit gone.txt)");
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((root / ".svn/wc.db").c_str(), &database), SQLITE_OK);
    // Changing user_version gives the database a format other than the one WorkQueue handles.
    EXPECT_EQ(sqlite3_exec(database, "PRAGMA user_version = 32", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);

    EXPECT_THROW(WorkQueue(root.string()).completeFileSteps(), std::runtime_error);
    EXPECT_EQ(WorkQueue(root.string()).pending().size(), 1u);
}

} // namespace
