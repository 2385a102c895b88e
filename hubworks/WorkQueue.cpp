/*
 * Reads and completes the unfinished steps stored in a working copy's SQLite database, .svn/wc.db.
 * WorkingCopyDatabase opens that file without following a link, wraps prepare and exec, and turns
 * every failure into std::runtime_error with SQLite's message. readItems lists the work_queue rows
 * in id order and keeps those parseWorkItem can read. pending only reads. completeFileSteps first
 * checks the format, then in one write transaction deletes each step isCompletedHere accepts and
 * clears its file's noted size and time in nodes. itemAt inspects the disk one path component at a
 * time with openat, so no link inside the root is followed.
 */
#include "hubworks/WorkQueue.h"

#include "platform/base/FileDescriptor.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace hubworks {

namespace {

// The database format the statements below are written for.
constexpr int knownFormat = 31;

// These deleters let Database and Statement close or finalise their handles on every path out,
// throws included.
struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinishStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinishStatement>;

// The argument is cast to unsigned char, since a negative char passed to isspace or isdigit is
// undefined.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads the atom at `at`, moving past it.
std::optional<std::string> nextAtom(const std::string& text, std::size_t& at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    // A parenthesis, or the end of the text, means there is no atom here.
    if (at >= text.size() || text[at] == '(' || text[at] == ')')
        return std::nullopt;
    if (isDigit(text[at])) {
        std::size_t length = 0;
        // Digits stop being read once the value reaches the text's size, which keeps it from
        // overflowing; the digit left over then fails the blank check below.
        while (at < text.size() && isDigit(text[at]) && length < text.size())
            length = length * 10 + static_cast<std::size_t>(text[at++] - '0');
        // The length is followed by one blank, then by exactly that many bytes.
        if (at >= text.size() || !isSpace(text[at]) || text.size() - at - 1 < length)
            return std::nullopt;
        std::string atom = text.substr(at + 1, length);
        at += 1 + length;
        return atom;
    }
    const std::size_t start = at;
    // A bare atom runs up to a blank or a parenthesis.
    while (at < text.size() && !isSpace(text[at]) && text[at] != '(' && text[at] != ')')
        ++at;
    return text.substr(start, at - start);
}

class WorkingCopyDatabase {
public:
    WorkingCopyDatabase(const std::string& root, bool writable)
        : file_((std::filesystem::path(root) / ".svn" / "wc.db").string())
    {
        sqlite3* opened = nullptr;
        // SQLITE_OPEN_NOFOLLOW makes the open fail when wc.db is itself a symbolic link.
        const int mode = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
        const int status = sqlite3_open_v2(file_.c_str(), &opened, mode, nullptr);
        // The handle is adopted before the status is checked: SQLite may return one even on
        // failure, and fail reads its message from it and it must still be closed.
        database_.reset(opened);
        if (status != SQLITE_OK)
            fail("open");
        // The library's own connection may hold it for a moment.
        sqlite3_busy_timeout(database_.get(), 10000);
    }

    Statement prepare(const char* sql, const char* doing) const
    {
        sqlite3_stmt* prepared = nullptr;
        // A length of -1 makes SQLite read the SQL up to its terminating NUL.
        if (sqlite3_prepare_v2(database_.get(), sql, -1, &prepared, nullptr) != SQLITE_OK)
            fail(doing);
        return Statement(prepared);
    }

    void execute(const char* sql, const char* doing) const
    {
        if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(doing);
    }

    int format() const
    {
        // The format number is kept in the database's user_version.
        const Statement statement = prepare("PRAGMA user_version", "read the format of");
        if (sqlite3_step(statement.get()) != SQLITE_ROW)
            fail("read the format of");
        return sqlite3_column_int(statement.get(), 0);
    }

    [[noreturn]] void fail(const std::string& doing) const
    {
        throw std::runtime_error("Cannot " + doing + " the working-copy database " + file_ + ": "
                                 + (database_ ? sqlite3_errmsg(database_.get()) : "out of memory"));
    }

private:
    std::string file_;
    Database database_;
};

struct StoredItem {
    sqlite3_int64 id = 0;
    WorkItem item;
};

std::vector<StoredItem> readItems(const WorkingCopyDatabase& database)
{
    const Statement statement = database.prepare("SELECT id, work FROM work_queue ORDER BY id", "read the steps of");
    std::vector<StoredItem> items;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // The blob is read before its size is asked for; a NULL or empty column gives a null
        // pointer, which becomes an empty string that parseWorkItem rejects.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.get(), 1));
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 1));
        const std::string stored(bytes ? bytes : "", bytes ? length : 0);
        StoredItem read{sqlite3_column_int64(statement.get(), 0), {}};
        // Rows that do not parse are skipped, not treated as errors.
        if (parseWorkItem(stored, read.item))
            items.push_back(std::move(read));
    }
    // The loop stops at the first result that is not a row, and anything other than SQLITE_DONE
    // means the read failed.
    if (step != SQLITE_DONE)
        database.fail("read the steps of");
    return items;
}

enum class FoundItem { RegularFile, Nothing, OtherKind, Unknown };

FoundItem whenOpenFailed(int error)
{
    if (error == ENOENT)
        return FoundItem::Nothing;
    // A link (which is not followed) or a file where a folder should be.
    return error == ELOOP || error == ENOTDIR ? FoundItem::OtherKind : FoundItem::Unknown;
}

// What the path holds, each folder on the way opened without following a link: the library
// would follow one there to whatever it leads to.
FoundItem itemAt(const std::string& root, const std::string& relative)
{
    // O_PATH opens the root only as a base for openat; the root path itself may go through links.
    platform::FileDescriptor folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return FoundItem::Unknown;
    const std::filesystem::path path(relative);
    std::vector<std::string> names;
    // For example, "a/b.txt" splits into "a" and "b.txt". "/x" begins with "/", and a trailing
    // slash gives an empty name, so both lead to Unknown below, as does "..".
    for (const std::filesystem::path& name : path)
        names.push_back(name.string());
    for (std::size_t at = 0; at < names.size(); ++at) {
        const std::string& name = names[at];
        if (name.empty() || name == "." || name == ".." || name == "/")
            return FoundItem::Unknown;
        if (at + 1 < names.size()) {
            platform::FileDescriptor next(
                ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid())
                return whenOpenFailed(errno);
            folder = std::move(next);
            continue;
        }
        struct stat status {};
        // The last component is examined without following it, so a link there counts as
        // OtherKind.
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return whenOpenFailed(errno);
        return S_ISREG(status.st_mode) ? FoundItem::RegularFile : FoundItem::OtherKind;
    }
    // Reached only when the relative path has no components.
    return FoundItem::Unknown;
}

// Whether the server completes the step itself, leaving the disk as it is.
bool isCompletedHere(const WorkItem& item, const std::string& root)
{
    if (item.relativePath.empty())
        return false;
    // They only set a committed file's permissions (even on a folder or through a link) and note
    // its size and time as they are now: after a change made since the commit too.
    if (item.operation == "file-commit" || item.operation == "sync-file-flags" || item.operation == "record-fileinfo")
        return true;
    // The user's item of another kind stays; nothing beyond a link is written or removed.
    if (item.operation == "file-install" || item.operation == "file-remove")
        return itemAt(root, item.relativePath) == FoundItem::OtherKind;
    return false;
}

// Runs `work` in one transaction that keeps every other writer out, committed at the end.
template <typename Work>
void inWriteTransaction(const WorkingCopyDatabase& database, Work work)
{
    // IMMEDIATE takes the write lock at once, so no other writer can change the queue between
    // reading it and deleting from it.
    database.execute("BEGIN IMMEDIATE", "lock");
    try {
        work();
        database.execute("COMMIT", "change");
    } catch (...) {
        try {
            // A failed rollback is ignored so that the original exception is the one rethrown.
            database.execute("ROLLBACK", "roll back a change of");
        } catch (const std::exception&) {
        }
        throw;
    }
}

void bindAndRun(const WorkingCopyDatabase& database, const Statement& statement, const char* doing)
{
    // The caller binds the parameters before this; reset and clear_bindings then let the same
    // statement be reused for the next row.
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        database.fail(doing);
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
}

} // namespace

bool parseWorkItem(const std::string& stored, WorkItem& item)
{
    std::size_t at = 0;
    while (at < stored.size() && isSpace(stored[at]))
        ++at;
    // A stored step must open with a parenthesis after optional blanks.
    if (at >= stored.size() || stored[at] != '(')
        return false;
    ++at;
    std::optional<std::string> operation = nextAtom(stored, at);
    // The path is read only when an operation was read; whatever follows the second atom,
    // including the closing parenthesis, is not checked.
    std::optional<std::string> path = operation ? nextAtom(stored, at) : std::nullopt;
    if (!path)
        return false;
    item = {std::move(*operation), std::move(*path)};
    return true;
}

std::vector<WorkItem> WorkQueue::pending() const
{
    const WorkingCopyDatabase database(root_, false);
    std::vector<WorkItem> items;
    for (StoredItem& stored : readItems(database))
        items.push_back(std::move(stored.item));
    return items;
}

std::vector<std::string> WorkQueue::completeFileSteps() const
{
    const WorkingCopyDatabase database(root_, true);
    // The format is checked before anything is changed, so a database of another format is left
    // exactly as it was.
    if (const int format = database.format(); format != knownFormat)
        throw std::runtime_error("The working copy " + root_ + " is of format " + std::to_string(format)
                                 + "; its unfinished steps are left to the library");
    std::vector<std::string> completed;
    inWriteTransaction(database, [&] {
        // Both statements are prepared once and reused for every row.
        const Statement drop = database.prepare("DELETE FROM work_queue WHERE id = ?1", "complete a step of");
        const Statement forget = database.prepare(
            "UPDATE nodes SET translated_size = NULL, last_mod_time = NULL "
            "WHERE wc_id IN (SELECT id FROM wcroot) AND local_relpath = ?1 AND kind = 'file'",
            "forget a file's noted size in");
        // The steps are read again under the lock, so the ids deleted are those present now.
        for (const StoredItem& stored : readItems(database)) {
            const std::string& relative = stored.item.relativePath;
            if (!isCompletedHere(stored.item, root_))
                continue;
            // A failure on any row rolls back the changes for every row, and the exception leaves
            // before `completed` is returned.
            sqlite3_bind_int64(drop.get(), 1, stored.id);
            bindAndRun(database, drop, "complete a step of");
            // SQLITE_TRANSIENT makes SQLite copy the text, which it needs only until the statement
            // runs.
            sqlite3_bind_text(forget.get(), 1, relative.c_str(), static_cast<int>(relative.size()), SQLITE_TRANSIENT);
            bindAndRun(database, forget, "forget a file's noted size in");
            completed.push_back(relative);
        }
    });
    return completed;
}

} // namespace hubworks
