/*
 * Compares a folder with an svn export of the repository's newest revision. Both sides are listed
 * into sorted maps from relative path to kind. Each item found on only one side, or of a different
 * kind on each side, adds one report line. So does each file whose bytes differ. Hidden,
 * temporary, control-character and non-UTF-8 names are skipped together with everything below
 * them.
 */
#include "FolderComparison.h"

#include "RunProgram.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace chxtest {

namespace fs = std::filesystem;

namespace {

// Whether each byte sequence is a UTF-8 lead byte with its continuation bytes (a Latin-1 name
// from an old disk is not).
bool isUtf8(const std::string& name)
{
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // The lead byte gives the length of its sequence: 0xC3 (110xxxxx) gives 2, 0xE2 gives 3
        // and 0xF0 gives 4, while a stray continuation byte such as 0xA9 gives 0.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        // A sequence that the end of the name cuts short also fails.
        if (length == 0 || i + length > name.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool isRecordable(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name[0] == '~' || !isUtf8(name))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

enum class Kind { File, Folder };

// Relative path to kind, of every recordable item below `root`.
std::map<std::string, Kind> itemsBelow(const fs::path& root)
{
    std::map<std::string, Kind> items;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!isRecordable(name)) {
            // An unrecordable folder is skipped together with all of its contents.
            if (entry->is_directory(error))
                entry.disable_recursion_pending();
            continue;
        }
        // A symlink to a folder counts as a file, because is_directory follows links.
        const bool folder = entry->is_directory(error) && !entry->is_symlink(error);
        // Keys are relative paths, so the export and the folder line up entry by entry.
        items[entry->path().lexically_relative(root).string()] = folder ? Kind::Folder : Kind::File;
    }
    return items;
}

std::string readOrMissing(const fs::path& path)
{
    try {
        // An unreadable file compares as a fixed marker, so two unreadable files count as equal.
        return TestEnvironment::readFile(path);
    } catch (const std::exception&) {
        return "<unreadable>";
    }
}

} // namespace

std::string differencesFromNewestRevision(const fs::path& repository, const fs::path& folder, const fs::path& scratch)
{
    // Removes any earlier export so that only the newest revision's items are listed.
    fs::remove_all(scratch);
    fs::create_directories(scratch.parent_path());
    const ProgramResult exported = runProgram({"svn", "export", "--quiet", "--non-interactive",
                                               "file://" + repository.string() + folder.string(), scratch.string()});
    // A failed export is returned as the difference, so the caller still gets a nonempty result.
    if (exported.exitCode != 0)
        return "no export of the newest revision: " + exported.output;
    const std::map<std::string, Kind> recorded = itemsBelow(scratch);
    const std::map<std::string, Kind> onDisk = itemsBelow(folder);
    std::string differences;
    for (const auto& [path, kind] : onDisk) {
        const auto found = recorded.find(path);
        if (found == recorded.end())
            differences += "not recorded: " + path + "\n";
        else if (found->second != kind)
            differences += "recorded as another kind: " + path + "\n";
        else if (kind == Kind::File && readOrMissing(folder / path) != readOrMissing(scratch / path))
            differences += "recorded with other content: " + path + "\n";
    }
    for (const auto& [path, kind] : recorded)
        if (!onDisk.contains(path))
            differences += "recorded but gone from disk: " + path + "\n";
    fs::remove_all(scratch);
    return differences;
}

} // namespace chxtest
