#include "rigging/PendingRemovals.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/BootId.h"
#include "platform/base/SystemError.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace rigging {
namespace {

struct Entry {
    std::string bootId;
    std::filesystem::path path;
};

std::vector<Entry> readEntries()
{
    std::vector<Entry> entries;
    std::ifstream list(pendingRemovalListPath());
    std::string line;
    while (std::getline(list, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && tab + 1 < line.size())
            entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return entries;
}

void writeEntries(const std::vector<Entry>& entries)
{
    const std::filesystem::path list = pendingRemovalListPath();
    if (entries.empty()) {
        std::error_code ignored;
        std::filesystem::remove(list, ignored);
        return;
    }
    std::ostringstream text;
    for (const Entry& entry : entries)
        text << entry.bootId << '\t' << entry.path.string() << '\n';
    std::filesystem::create_directories(list.parent_path());
    platform::replaceFileAtomically(list, text.str());
}

bool removeOne(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error); // never recursive: a folder goes only when empty
    return !error || error == std::errc::no_such_file_or_directory;
}

} // namespace

std::filesystem::path pendingRemovalListPath()
{
    return std::filesystem::path(StringUtil::convertToUTF8(PathUtil::getDataDirectory())) / "pending-removals";
}

void scheduleRemovalAtRestart(const std::filesystem::path& path)
{
    const std::string text = path.string();
    if (!path.is_absolute() || text.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("cannot schedule the removal of '" + text + "'");
    std::vector<Entry> entries = readEntries();
    entries.push_back({platform::currentBootId(), path});
    writeEntries(entries);
}

std::vector<std::filesystem::path> removalsWaitingForRestart()
{
    const std::string boot = platform::currentBootId();
    std::vector<std::filesystem::path> waiting;
    for (const Entry& entry : readEntries())
        if (entry.bootId == boot)
            waiting.push_back(entry.path);
    return waiting;
}

std::vector<std::filesystem::path> performRemovalsDueAfterRestart()
{
    const std::string boot = platform::currentBootId();
    std::vector<Entry> kept;
    std::vector<std::filesystem::path> removed;
    const std::vector<Entry> entries = readEntries();
    for (const Entry& entry : entries) {
        if (entry.bootId != boot && removeOne(entry.path))
            removed.push_back(entry.path);
        else
            kept.push_back(entry);
    }
    if (kept.size() != entries.size())
        writeEntries(kept);
    return removed;
}

} // namespace rigging
