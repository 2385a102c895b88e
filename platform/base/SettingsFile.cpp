/*
 * Reads and rewrites a per-user file of name=value lines. SettingsKey::open reads the whole file
 * once into a map, and the readers look names up there. Writers go through rewriteSetting, which
 * rereads the file, edits it line by line and replaces it in one step, but only when something
 * changed. Lines without '=' are kept as they are but are never read as values.
 */
#include "platform/base/SettingsFile.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        // Lines with CRLF endings lose the CR, so their names and values match the same way as LF
        // lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::string> nameOfLine(const std::string& line)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    // The name ends at the first '=': "a=b=c" has the name "a" and the value "b=c".
    return line.substr(0, equals);
}

std::optional<std::string> readWholeFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

// Rewrites the file with every line of `name` dropped and, when given, `replacement` put where
// the first of them stood (or appended).
void rewriteSetting(const std::string& name, const std::optional<std::string>& replacement,
                    const fs::path& file)
{
    if (file.empty())
        throw SystemError("write settings", "(no home folder)", ENOENT);
    std::error_code error;
    const bool exists = fs::exists(file, error);
    std::vector<std::string> lines;
    if (exists) {
        const auto content = readWholeFile(file);
        if (!content)
            throw SystemError("read settings", file.string(), errno ? errno : EIO);
        lines = splitLines(*content);
    } else if (!replacement) {
        // Removing a setting from a missing file writes nothing and creates no file.
        return;
    }

    std::string output;
    bool placed = false;
    bool changed = false;
    for (const auto& line : lines) {
        // A line without '=' has no name and never matches. Example: the lines a=1, b=2 and a=3,
        // with name a and replacement 9, give "a=9\nb=2\n".
        if (nameOfLine(line) == name) {
            changed = true;
            if (replacement && !placed)
                output += name + "=" + *replacement + "\n";
            placed = true;
            continue;
        }
        output += line + "\n";
    }
    if (replacement && !placed) {
        output += name + "=" + *replacement + "\n";
        changed = true;
    }
    // An unchanged file is not rewritten, as when the name to remove had no line.
    if (changed)
        replaceFileAtomically(file, output);
}

} // namespace

fs::path settingsFilePath()
{
    const fs::path config = configHome();
    // An empty path here makes every writer throw ENOENT.
    return config.empty() ? fs::path() : config / "Quarnel" / "Chronodex.conf";
}

std::optional<SettingsKey> SettingsKey::open(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    const auto content = readWholeFile(file);
    if (!content)
        return std::nullopt;
    SettingsKey key;
    for (const auto& line : splitLines(*content)) {
        const auto name = nameOfLine(line);
        // The first line of a name holds; writers never leave more than one.
        if (name)
            key.values_.emplace(*name, line.substr(name->size() + 1));
    }
    return key;
}

std::optional<std::string> SettingsKey::readText(const std::string& name) const
{
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int32_t> SettingsKey::readNumber(const std::string& name) const
{
    const auto text = readText(name);
    return text ? parseDecimalInt32(*text) : std::nullopt;
}

std::optional<std::int32_t> parseDecimalInt32(const std::string& text)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts a '-' but not a '+', so a leading '+' is skipped here; "+-5" is then
    // refused rather than read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, 10);
    // Trailing text, an empty number and values outside 32 bits, such as "2147483648", all give
    // nothing.
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

void writeSettingText(const std::string& name, const std::string& value, const fs::path& file)
{
    // A name with '=', or a name or value with a line break, would split or misread its line, so
    // it is refused before the file is touched.
    if (name.empty() || name.find_first_of("=\n\r") != std::string::npos
        || value.find_first_of("\n\r") != std::string::npos)
        throw std::invalid_argument("setting name or value cannot be stored in one line: " + name);
    rewriteSetting(name, value, file);
}

void writeSettingNumber(const std::string& name, std::int32_t value, const fs::path& file)
{
    // to_string gives plain decimal, which parseDecimalInt32 reads back: -5 is written as "-5".
    writeSettingText(name, std::to_string(value), file);
}

void removeSetting(const std::string& name, const fs::path& file)
{
    rewriteSetting(name, std::nullopt, file);
}

} // namespace platform
