/*
 * Keeps a text list of removals waiting for a restart, each entry holding the boot it was
 * scheduled in, the identity of the file then at the path, and the path. Each operation reads the
 * whole list into Entry records and writes it all back when it changes; the pass after a restart
 * removes an earlier-boot entry's file only while its identity still matches.
 */
#include "rigging/PendingRemovals.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/BootId.h"
#include "platform/base/SystemError.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace rigging {
namespace {

// What tells one file from another put at the same path later, as text: an installation that
// replaces the file changes at least one of them. A folder is only emptied, never replaced, so
// its size and time, which change as it empties, are left out.
std::optional<std::string> identityOf(const std::filesystem::path& path)
{
    // lstat does not follow a link, so a link gets its own identity, not its target's; nothing at
    // the path gives no identity.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    std::ostringstream text;
    // Device 2049, inode 77, size 512 and time 10 s 5 ns give "2049:77:512:10.5"; a folder stops
    // at "2049:77".
    text << status.st_dev << ':' << status.st_ino;
    if (!S_ISDIR(status.st_mode))
        text << ':' << status.st_size << ':' << status.st_mtim.tv_sec << '.' << status.st_mtim.tv_nsec;
    return text.str();
}

// The path takes the rest of the line, so it may hold tabs.
struct Entry {
    std::string bootId;
    std::string identity; // empty in a line written without one
    std::filesystem::path path;
};

// A line of an older list ("<boot id><TAB><path>") has no identity, so its file is never removed.
std::optional<Entry> parseEntry(const std::string& line)
{
    const std::size_t first = line.find('\t');
    if (first == std::string::npos || first + 1 >= line.size())
        return std::nullopt;
    const std::size_t second = line.find('\t', first + 1);
    // No second tab, or a slash right after the first, marks the older format: "b\t/x" reads as
    // path "/x" with an empty identity, while "b\t2049:77\t/x" gives identity "2049:77".
    if (second == std::string::npos || line[first + 1] == '/')
        return Entry{line.substr(0, first), "", line.substr(first + 1)};
    if (second + 1 >= line.size())
        return std::nullopt;
    return Entry{line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
}

std::vector<Entry> readEntries()
{
    std::vector<Entry> entries;
    // A missing list reads as no entries.
    std::ifstream list(pendingRemovalListPath());
    std::string line;
    while (std::getline(list, line))
        if (auto entry = parseEntry(line))
            entries.push_back(std::move(*entry));
    return entries;
}

void writeEntries(const std::vector<Entry>& entries)
{
    const std::filesystem::path list = pendingRemovalListPath();
    // No entries means no file, not an empty one; a failure to delete it is ignored.
    if (entries.empty()) {
        std::error_code ignored;
        std::filesystem::remove(list, ignored);
        return;
    }
    std::ostringstream text;
    for (const Entry& entry : entries)
        text << entry.bootId << '\t' << entry.identity << '\t' << entry.path.string() << '\n';
    std::filesystem::create_directories(list.parent_path());
    platform::replaceFileAtomically(list, text.str());
}

bool removeOne(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error); // never recursive: a folder goes only when empty
    // A path already gone counts as done; a folder that is not empty fails, so its entry stays for
    // the next run.
    return !error || error == std::errc::no_such_file_or_directory;
}

bool isStillTheScheduledFile(const Entry& entry)
{
    // An empty identity never matches, so an older-format entry is never removed.
    return !entry.identity.empty() && identityOf(entry.path) == entry.identity;
}

} // namespace

std::filesystem::path pendingRemovalListPath()
{
    return std::filesystem::path(StringUtil::convertToUTF8(PathUtil::getDataDirectory())) / "pending-removals";
}

void scheduleRemovalAtRestart(const std::filesystem::path& path)
{
    const std::string text = path.string();
    // A line break would split the entry when the list is read back.
    if (!path.is_absolute() || text.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("cannot schedule the removal of '" + text + "'");
    const auto identity = identityOf(path);
    if (!identity)
        return;
    std::vector<Entry> entries = readEntries();
    entries.push_back({platform::currentBootId(), *identity, path});
    writeEntries(entries);
}

std::vector<std::filesystem::path> removalsWaitingForRestart()
{
    const std::string boot = platform::currentBootId();
    std::vector<std::filesystem::path> waiting;
    for (const Entry& entry : readEntries())
        if (entry.bootId == boot && isStillTheScheduledFile(entry))
            waiting.push_back(entry.path);
    return waiting;
}

bool removalScheduledOf(const std::string& fileName)
{
    const std::vector<Entry> entries = readEntries();
    // Only the last path component is compared, so a match in any folder counts.
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.path.filename() == fileName; });
}

std::vector<std::filesystem::path> cancelRemovalsOf(const std::string& fileName)
{
    std::vector<Entry> stay;
    std::vector<std::filesystem::path> cancelled;
    const std::vector<Entry> entries = readEntries();
    for (const Entry& entry : entries) {
        if (entry.path.filename() == fileName)
            cancelled.push_back(entry.path);
        else
            stay.push_back(entry);
    }
    if (!cancelled.empty())
        writeEntries(stay);
    return cancelled;
}

DueRemovals performRemovalsDueAfterRestart()
{
    const std::string boot = platform::currentBootId();
    std::vector<Entry> stay;
    DueRemovals done;
    const std::vector<Entry> entries = readEntries();
    for (const Entry& entry : entries) {
        if (entry.bootId == boot) {
            stay.push_back(entry);
        } else if (!identityOf(entry.path)) {
            done.removed.push_back(entry.path);
        } else if (!isStillTheScheduledFile(entry)) {
            done.kept.push_back(entry.path);
        } else if (removeOne(entry.path)) {
            done.removed.push_back(entry.path);
        } else {
            stay.push_back(entry);
        }
    }
    // Stay only takes entries over unchanged, so equal sizes mean nothing changed; of three
    // entries, one from this boot, one already gone and one removed now, stay holds one and is
    // written.
    if (stay.size() != entries.size())
        writeEntries(stay);
    return done;
}

} // namespace rigging
