/*
 * Packs filter rules, revision entries and directory tags into single wide strings whose fields
 * are separated by "<>", with tag groups separated by "<<>>", and parses them back. There is no
 * escaping, so the encoders throw std::invalid_argument for any field that holds "<>". The
 * decoders tolerate malformed text: they search with find and cut with slice, which clip to the
 * text, so a damaged string gives a shorter list instead of an out-of-range access.
 */
#include "zbcommon/IdlCodedLists.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/IdlConversions.h"

#include <limits>
#include <stdexcept>

namespace {

const std::wstring SEPARATOR = L"<>";
const std::wstring GROUP_SEPARATOR = L"<<>>";
constexpr std::size_t npos = std::wstring::npos;

void requireCodable(const std::wstring& text, const char* what)
{
    if (!isCodableText(text))
        throw std::invalid_argument(std::string(what) + " \"" + platform::toUtf8(text)
                                    + "\" contains \"<>\", which a coded list cannot carry");
}

// text[from, to), clipped to the text; to = npos means up to the end.
std::wstring slice(const std::wstring& text, std::size_t from, std::size_t to)
{
    // A start past the end gives an empty text, and a `to` before `from` gives length zero instead
    // of a wrapped-around count.
    if (from >= text.size())
        return {};
    return text.substr(from, to == npos ? npos : to - std::min(to, from));
}

std::size_t find(const std::wstring& text, const std::wstring& what, std::size_t from)
{
    return from > text.size() ? npos : text.find(what, from);
}

// The decimal number made of the digits at `pos` (none: 0); saturates instead of overflowing.
std::int64_t leadingNumber(const std::wstring& text, std::size_t pos)
{
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
        const int digit = text[pos] - L'0';
        // The check runs before the multiplication, so value * 10 + digit never exceeds the int64
        // maximum; "99999999999999999999" returns that maximum.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::numeric_limits<std::int64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

int leadingInt(const std::wstring& text, std::size_t pos)
{
    const std::int64_t value = leadingNumber(text, pos);
    // Values above INT_MAX become INT_MAX, and the result is never negative.
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

// A 64-bit number with an optional sign, stored as 32 bits the way the original did.
int signedNumberAsInt32(const std::wstring& text)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+'))
        negative = text[pos++] == L'-';
    const std::int64_t magnitude = leadingNumber(text, pos);
    // The two's complement of the magnitude, cut to its low 32 bits: "-1" gives -1 and
    // "4294967297" gives 1.
    const std::uint64_t bits = negative ? ~static_cast<std::uint64_t>(magnitude) + 1 : static_cast<std::uint64_t>(magnitude);
    return static_cast<int>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
}

} // namespace

bool isCodableText(const std::wstring& text)
{
    return text.find(SEPARATOR) == npos;
}

std::size_t codedFilterListLength(const FilterCriteriaList& rules)
{
    std::size_t length = 0;
    // Only a reserve size for each rule's kind, pattern, separators and flag letter.
    for (const auto& rule : rules)
        length += rule->getName().size() + rule->getPattern().size() + 8;
    return length;
}

std::size_t codedEntryListLength(const std::vector<RevisionEntry>& entries)
{
    std::size_t length = 0;
    for (const auto& entry : entries) {
        length += entry.getPath().toString().size() + entry.getRepositoryPath().toString().size() + 6;
        if (entry.getCopyFromRevision() > 0)
            length += entry.getCopyFromPath().toString().size() + 14;
    }
    return length;
}

wchar_t* encodeFilterList(const FilterCriteriaList& rules, bool owned)
{
    std::wstring text;
    text.reserve(codedFilterListLength(rules));
    for (const auto& rule : rules) {
        requireCodable(rule->getName(), "The filter kind");
        requireCodable(rule->getPattern(), "The filter pattern");
        if (!text.empty())
            text += SEPARATOR;
        text += rule->getName() + SEPARATOR + rule->getPattern() + SEPARATOR + (rule->isInclude() ? L"I" : L"E");
    }
    return toIdlString(text, owned);
}

wchar_t* encodeRevisionEntries(const std::vector<RevisionEntry>& entries, bool owned)
{
    std::wstring text;
    text.reserve(codedEntryListLength(entries));
    bool first = true;
    for (const auto& entry : entries) {
        const std::wstring path = entry.getPath().toString();
        const std::wstring repositoryPath = entry.getRepositoryPath().toString();
        requireCodable(path, "The path");
        requireCodable(repositoryPath, "The repository path");
        if (!first)
            text += SEPARATOR;
        first = false;
        text += path + SEPARATOR + repositoryPath + SEPARATOR;
        // The copy-from fields appear only for a positive copy-from revision: "/a<>/r<>1" without
        // them, "/a<>/r<>/c<>5<>1" with them.
        if (entry.getCopyFromRevision() > 0) {
            const std::wstring copyFromPath = entry.getCopyFromPath().toString();
            requireCodable(copyFromPath, "The copy-from path");
            text += copyFromPath + SEPARATOR + std::to_wstring(entry.getCopyFromRevision()) + SEPARATOR;
        }
        text += std::to_wstring(entry.getAction());
    }
    return toIdlString(text, owned);
}

// Each revision group is revision<>path<>tag<>path<>tag, groups are joined by "<<>>", and
// revisions with no items are left out. Only the tag name of each pair is written; decoding fills
// the int with the group's revision.
std::wstring encodeDirectoryTags(const DirectoryTagMap& tags)
{
    std::wstring text;
    for (const auto& [revision, items] : tags) {
        if (items.empty())
            continue;
        if (!text.empty())
            text += GROUP_SEPARATOR;
        text += std::to_wstring(revision);
        for (const auto& [location, tag] : items) {
            requireCodable(location.toString(), "The path");
            requireCodable(tag.second, "The tag name");
            text += SEPARATOR + location.toString() + SEPARATOR + tag.second;
        }
    }
    return text;
}

FilterCriteriaList decodeFilterList(wchar_t* coded, bool owned)
{
    const std::wstring text = fromIdlString(coded, owned);
    FilterCriteriaList rules;
    std::size_t pos = 0;
    while (true) {
        // Example: for "file-name<>*.tmp<>E<>file-name<>/b/<>I" the first pass finds a = 9 and b =
        // 16, reads "E" at 18 and continues at 21.
        const std::size_t a = find(text, SEPARATOR, pos);
        if (a == npos)
            break;
        const std::wstring kind = slice(text, pos, a);
        const std::size_t b = find(text, SEPARATOR, a + 2);
        const std::wstring pattern = slice(text, a + 2, b);
        // The flag letter is read right after the second separator; any letter but "I", or no
        // letter, gives an exclude rule.
        const bool include = b != npos && b + 2 < text.size() && text[b + 2] == L'I';
        // An unknown kind gives the base rule. A file-name pattern that fails validation leaves
        // that rule with an empty pattern, but the rule is still added.
        FilterCriteriaPtr rule = createFilterCriteria(kind);
        rule->setInclude(include);
        rule->setPattern(pattern);
        rules.push_back(rule);
        if (b == npos)
            break;
        // Skips the second separator, the flag letter and the separator before the next rule (2 +
        // 1 + 2).
        pos = b + 5;
    }
    return rules;
}

std::vector<RevisionEntry> decodeRevisionEntries(wchar_t* coded, bool owned)
{
    const std::wstring text = fromIdlString(coded, owned);
    std::vector<RevisionEntry> entries;
    std::size_t pos = 0;
    while (true) {
        const std::size_t a = find(text, SEPARATOR, pos);
        if (a == npos)
            break;
        const std::wstring path = slice(text, pos, a);
        const std::size_t b = find(text, SEPARATOR, a + 2);
        const std::wstring repositoryPath = slice(text, a + 2, b);
        bool lastFindSucceeded = b != npos;
        std::size_t p = b == npos ? text.size() : b + 2;
        // A third field that does not start with a digit reads as 0, which marks an entry carrying
        // a copy-from path and revision before its action. Trace for "/a<>/r<>/c<>5<>1": b = 6 and
        // p = 8 read 0, c = 10 gives path "/c" and revision 5, d = 13, and p = 15 reads action 1.
        int action = leadingInt(text, p);
        std::wstring copyFromPath;
        int copyFromRevision = 0;
        if (action == 0 && lastFindSucceeded) {
            const std::size_t c = find(text, SEPARATOR, p);
            copyFromPath = slice(text, p, c);
            if (c != npos)
                copyFromRevision = leadingInt(text, c + 2);
            const std::size_t d = c == npos ? npos : find(text, SEPARATOR, c + 2);
            lastFindSucceeded = d != npos;
            p = d == npos ? text.size() : d + 2;
            action = leadingInt(text, p);
        }
        RevisionEntry entry(FileLocation(path), FileLocation(repositoryPath), action);
        if (copyFromRevision != 0)
            entry.setCopyFrom(FileLocation(copyFromPath), copyFromRevision);
        entries.push_back(entry);
        if (!lastFindSucceeded)
            break;
        // Steps over one action character and the following separator to the start of the next
        // entry.
        pos = p + 3;
    }
    return entries;
}

// Adds to `result` without clearing it; an empty text adds nothing.
void decodeDirectoryTags(wchar_t* coded, bool owned, DirectoryTagMap& result)
{
    const std::wstring text = fromIdlString(coded, owned);
    if (text.empty())
        return;
    std::size_t pos = 0;
    while (true) {
        // Groups are cut at "<<>>" first, so the "<>" inside that separator never splits items.
        const std::size_t g = find(text, GROUP_SEPARATOR, pos);
        const std::wstring group = slice(text, pos, g);
        const std::size_t first = group.find(SEPARATOR);
        // A group without any "<>" has no revision field and is skipped.
        if (first != npos) {
            const int revision = signedNumberAsInt32(group.substr(0, first));
            std::map<FileLocation, std::pair<int, std::wstring>> items;
            std::size_t itemStart = first + 2;
            while (true) {
                const std::size_t pathEnd = find(group, SEPARATOR, itemStart);
                if (pathEnd == npos)
                    break;  // a last item without a partner
                const std::size_t tagEnd = find(group, SEPARATOR, pathEnd + 2);
                // std::map::emplace keeps the first item when a path occurs twice in a group.
                items.emplace(FileLocation(slice(group, itemStart, pathEnd)),
                              std::make_pair(revision, slice(group, pathEnd + 2, tagEnd)));
                if (tagEnd == npos)
                    break;
                itemStart = tagEnd + 2;
            }
            // An existing group of the same revision in `result` is kept, and this one is dropped.
            result.emplace(revision, std::move(items));
        }
        if (g == npos)
            break;
        pos = g + 4;
    }
}
