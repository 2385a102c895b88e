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
        chxtest::runProgramOrThrow({"svn", "checkout", "-q", "file://" + repository.string(), root.string()});
    }
    void leave(const std::string& stored) const
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((root / ".svn/wc.db").c_str(), &database), SQLITE_OK);
        const std::string sql = "INSERT INTO work_queue (work) VALUES (CAST('" + stored + "' AS BLOB))";
        const int inserted = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(inserted, SQLITE_OK);
    }

    TestEnvironment environment;
    fs::path root = environment.root() / "wc";
};

// Only the steps that would note a file that is gone are completed; everything on disk stays.
TEST_F(WorkQueueOfAWorkingCopy, OnlyStepsOfFilesGoneFromDiskAreCompleted)
{
    TestEnvironment::writeFile(root / "present.txt", "present\n");
    fs::create_symlink("nowhere", root / "dangling");
    leave("(file-commit gone.txt)");
    leave("(file-commit present.txt)");
    leave("(file-install gone.txt 0 0)");
    leave("(sync-file-flags 15 folder/gone.txt)");
    leave("(file-commit dangling)");
    leave("(file-commit present.txt/below)");

    EXPECT_EQ(WorkQueue(root.string()).completeStepsOfGoneFiles(),
              (std::vector<std::string>{"gone.txt", "folder/gone.txt", "dangling", "present.txt/below"}));

    const std::vector<WorkItem> left = WorkQueue(root.string()).pending();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].operation + " " + left[0].relativePath, "file-commit present.txt");
    EXPECT_EQ(left[1].operation + " " + left[1].relativePath, "file-install gone.txt");
    EXPECT_EQ(TestEnvironment::readFile(root / "present.txt"), "present\n");
    EXPECT_FALSE(fs::exists(root / "gone.txt"));
}

TEST_F(WorkQueueOfAWorkingCopy, AnotherFormatIsLeftToTheLibrary)
{
    leave("(file-commit gone.txt)");
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((root / ".svn/wc.db").c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, "PRAGMA user_version = 32", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);

    EXPECT_THROW(WorkQueue(root.string()).completeStepsOfGoneFiles(), std::runtime_error);
    EXPECT_EQ(WorkQueue(root.string()).pending().size(), 1u);
}

} // namespace
