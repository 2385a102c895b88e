/*
 * Implements the rules that include or exclude files of a tracking job, their XML form, and the
 * factories that pick a rule class from a kind name. The base class keeps kind, pattern and
 * include flag but never matches. FileNameFilterCriteria splits its pattern in setPattern into a
 * folder part and a name part and caches whether wildcards occur, and matching reads only those
 * cached fields. Loading, assigning, cloning and the part setters all change the pattern through
 * the virtual setPattern, so each of them refuses an invalid file-name pattern the same way.
 */
#include "zbcommon/FilterCriteria.h"

#include "platform/base/Wildcard.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/XmlValues.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <tinyxml.h>

namespace {

constexpr wchar_t separator = L'/';

bool containsWildcard(const std::wstring& text)
{
    return text.find_first_of(L"*?") != std::wstring::npos;
}

// The pattern text of a stored rule. Older files write folder rules with "\" ("\build\");
// they are read in the "/" form.
std::wstring storedPattern(const std::wstring& kind, TiXmlElement* element)
{
    std::wstring text = xmlvalues::elementText(element);
    // Only plain file-name rules are converted; system file-name rules and unknown kinds keep
    // their text as stored.
    if (kind == FilterCriteria::FILE_NAME_KIND)
        std::replace(text.begin(), text.end(), L'\\', separator);
    return text;
}

} // namespace

const wchar_t* const FilterCriteria::EMPTY_KIND = L"empty";
// These kind names are the "name" attribute in XML and the first field of each rule in a coded
// list; the factories compare against them.
const wchar_t* const FilterCriteria::FILE_NAME_KIND = L"file-name";
const wchar_t* const FilterCriteria::SYSTEM_FILE_NAME_KIND = L"system-file-name";

// ---- FilterCriteria ----

FilterCriteria::FilterCriteria() : name(EMPTY_KIND) {}

FilterCriteria::~FilterCriteria() = default;

// A null parent writes nothing. InsertEndChild adds a copy of the node, so building the element on
// the stack is enough.
void FilterCriteria::saveToElement(TiXmlNode* parent)
{
    if (parent == nullptr)
        return;
    TiXmlElement element("filter-criteria");
    element.SetAttribute("name", StringUtil::convertToUTF8(name));
    element.SetAttribute("type", include ? "include" : "exclude");
    // The text child is written even for an empty pattern.
    element.InsertEndChild(TiXmlText(StringUtil::convertToUTF8(pattern)));
    parent->InsertEndChild(element);
}

// The kind is read before the pattern because storedPattern converts separators by kind. The
// object keeps its class: a base rule that loads a "file-name" element takes that name but still
// never matches, which is why createFilterCriteriaFromElement picks the class first.
void FilterCriteria::loadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return;
    name = xmlvalues::wideText(element, "name");
    include = xmlvalues::text(element, "type") == "include";
    setPattern(storedPattern(name, element));
}

// Unknown kinds end in matchesFile, which always answers false, so such a rule never decides a
// file.
bool FilterCriteria::matches(const FileLocation& file, const TrackingJob*, bool, bool)
{
    return matchesFile(file);
}

bool FilterCriteria::matchesFile(const FileLocation&)
{
    return false;
}

void FilterCriteria::setPattern(const std::wstring& pattern_)
{
    pattern = pattern_;
}

bool FilterCriteria::acceptsPattern(const std::wstring&)
{
    return true;
}

FilterCriteriaPtr FilterCriteria::clone() const
{
    auto copy = boost::make_shared<FilterCriteria>();
    copy->pattern = pattern;
    copy->name = name;
    copy->include = include;
    return copy;
}

// The pattern goes through the virtual setPattern, so a file-name rule refuses an invalid pattern
// from `other` and keeps its own, while still taking the kind and the include flag.
void FilterCriteria::assign(const FilterCriteria& other)
{
    if (&other == this)
        return;
    name = other.name;
    setPattern(other.pattern);
    include = other.include;
}

// Two rules that differ only in include versus exclude compare equal, so FilterList refuses to
// hold both.
bool FilterCriteria::equals(const FilterCriteria& other) const
{
    return &other == this || (pattern == other.pattern && name == other.name);
}

// ---- FileNameFilterCriteria ----

FileNameFilterCriteria::FileNameFilterCriteria()
{
    name = FILE_NAME_KIND;
}

FileNameFilterCriteria::~FileNameFilterCriteria() = default;

// Example: "build/" is valid, splits into folderPart "/build/" and namePart "", and is stored as
// "/build/". "*.tmp" has no "/", so folderPart stays empty, namePart is "*.tmp" and hasWildcards
// is true. Folder parts may not hold wildcards, so hasWildcards in effect describes the name part.
void FileNameFilterCriteria::setPattern(const std::wstring& pattern_)
{
    if (!isValidPattern(pattern_))
        return;
    pattern = pattern_;
    folderPart.clear();
    namePart.clear();
    hasWildcards = containsWildcard(pattern_);
    hasFolderPart = splitPattern(pattern_, folderPart, namePart);
    if (hasFolderPart && pattern.front() != separator)
        pattern.insert(pattern.begin(), separator);
}

FilterCriteriaPtr FileNameFilterCriteria::clone() const
{
    auto copy = boost::make_shared<FileNameFilterCriteria>();
    // setPattern rebuilds folderPart, namePart and both flags from the already normalized pattern.
    copy->setPattern(pattern);
    copy->name = name;
    copy->include = include;
    return copy;
}

void FileNameFilterCriteria::setParts(const std::wstring& folder, const std::wstring& fileName)
{
    // Each part setter rebuilds the whole pattern, so an invalid combination leaves every part
    // unchanged.
    setPattern(buildPattern(folder, fileName));
}

void FileNameFilterCriteria::setFolderPart(const std::wstring& folder)
{
    setParts(folder, namePart);
}

void FileNameFilterCriteria::setNamePart(const std::wstring& fileName)
{
    setParts(folderPart, fileName);
}

std::wstring FileNameFilterCriteria::buildPattern(const std::wstring& folder, const std::wstring& fileName)
{
    if (folder.empty())
        return fileName;
    std::wstring built = folder;
    if (built.front() != separator)
        built.insert(built.begin(), separator);
    if (built.back() != separator)
        built += separator;
    if (!fileName.empty() && fileName.front() == L'.')
        built += L'*';
    return built + fileName;
}

bool FileNameFilterCriteria::splitPattern(const std::wstring& pattern, std::wstring& folder,
                                          std::wstring& fileName)
{
    const auto last = pattern.rfind(separator);
    if (last == std::wstring::npos) {
        folder.clear();
        fileName = pattern;
        return false;
    }
    fileName = pattern.substr(last + 1);
    folder = pattern.substr(0, last + 1);
    if (folder.front() != separator)
        folder.insert(folder.begin(), separator);
    return true;
}

bool FileNameFilterCriteria::isValidPattern(const std::wstring& pattern)
{
    // Refusing the empty pattern also keeps pattern.front() in setPattern in range. A rule whose
    // pattern was never set keeps an empty pattern, and matches answers false for it.
    if (pattern.empty() || pattern == std::wstring(1, separator))
        return false;
    // "\" is no separator here; a rule written with it (a Windows-style folder rule) would
    // silently name a file called "\build\", so it is refused instead.
    if (pattern.find(L'\\') != std::wstring::npos)
        return false;
    // Rules travel in a coded list whose items are separated by "<>", with no escaping.
    if (pattern.find(L"<>") != std::wstring::npos)
        return false;
    std::wstring folder, fileName;
    splitPattern(pattern, folder, fileName);
    return !containsWildcard(folder);
}

bool FileNameFilterCriteria::isValidRule(const std::wstring& folder, const std::wstring& fileName)
{
    // A "/" in the name would move part of it into the folder when the pattern is split again.
    if (fileName.find(separator) != std::wstring::npos)
        return false;
    return isValidPattern(buildPattern(folder, fileName));
}

// Only the length of the folder path is used, so `file` must lie at or below `folder`. Example:
// folder "/home/u/docs" and file "/home/u/docs/a/b.txt" leave "a/b.txt" and give "a"; the folder
// itself gives an empty text.
std::wstring FileNameFilterCriteria::relativeFirstComponent(const FileLocation& file,
                                                            const FileLocation& folder)
{
    // Local paths: a URL location and the plain one of the same path are the same place.
    const std::wstring& fileText = file.getLocalPath();
    const std::size_t folderLength = folder.getLocalPath().size();
    std::wstring rest = fileText.size() > folderLength ? fileText.substr(folderLength) : std::wstring();
    if (!rest.empty() && rest.front() == separator)
        rest.erase(rest.begin());
    const auto end = rest.find(separator);
    return end == std::wstring::npos ? rest : rest.substr(0, end);
}

bool FileNameFilterCriteria::matches(const FileLocation& file, const TrackingJob* job, bool,
                                     bool trackRecursively)
{
    if (pattern.empty())
        return false;
    // Without a job the root is an empty location, so a folder rule such as "/build/" is taken as
    // the path "/build/" itself.
    const FileLocation root = job != nullptr ? job->getPath() : FileLocation();
    return hasFolderPart ? matchesFolderRule(file, root) : matchesPlainRule(file, root, trackRecursively);
}

bool FileNameFilterCriteria::matchesFolderRule(const FileLocation& file, const FileLocation& root) const
{
    // Example: root "/home/u" and folderPart "/build/" give the folder "/home/u/build/".
    std::wstring folderText = root.getLocalPath();
    // The root folder "/" would otherwise give "//docs".
    if (!folderText.empty() && folderText.back() == separator)
        folderText.pop_back();
    const FileLocation folder(folderText + folderPart);
    // The folder itself and everything below it pass here; with an empty name part all of them
    // match.
    if (!(file == folder) && !folder.isParentOf(file))
        return false;
    const std::wstring first = relativeFirstComponent(file, folder);
    if (hasWildcards)
        return platform::matchesWildcardSpec(first, namePart);
    return namePart.empty() || first == namePart;
}

bool FileNameFilterCriteria::matchesPlainRule(const FileLocation& file, const FileLocation& root,
                                              bool trackRecursively) const
{
    if (!(file.getParent() == root) && !trackRecursively)
        return false;
    FileLocation current = file;
    for (;;) {
        // Example with the exclude rule "build" and root "/home/u": for "/home/u/build/out/a.o"
        // the loop tests "a.o", then "out", then "build", and matches there. The stop test runs
        // before the next name is tested, so the job folder's own name is never compared, and
        // parent == current ends the walk at the top of the file system.
        if (nameMatches(current.getFileName(), pattern))
            return true;
        // An include rule names the file itself; an exclude rule also every folder up to the
        // job folder.
        const FileLocation parent = current.getParent();
        if (parent == root || parent.isEmpty() || parent == current || include)
            return false;
        current = parent;
    }
}

bool FileNameFilterCriteria::nameMatches(const std::wstring& text, const std::wstring& wanted) const
{
    // Plain rules pass their whole pattern here, and it holds no "/".
    return hasWildcards ? platform::matchesWildcardSpec(text, wanted) : text == wanted;
}

// ---- SystemFilterCriteria and the factories ----

SystemFilterCriteria::SystemFilterCriteria()
{
    name = SYSTEM_FILE_NAME_KIND;
}

FilterCriteriaPtr createFilterCriteria(const std::wstring& kind)
{
    if (kind == FilterCriteria::FILE_NAME_KIND)
        return boost::make_shared<FileNameFilterCriteria>();
    if (kind == FilterCriteria::SYSTEM_FILE_NAME_KIND)
        return boost::make_shared<SystemFilterCriteria>();
    return boost::make_shared<FilterCriteria>();
}

// Unlike loadFromElement, this picks the class from the stored kind. The pattern is set once the
// kind is known, so storedPattern converts it and a file-name rule validates it. An unknown kind
// gives a rule of kind "empty", whose text is kept unconverted.
FilterCriteriaPtr createFilterCriteriaFromElement(TiXmlElement* element)
{
    FilterCriteriaPtr rule = createFilterCriteria(xmlvalues::wideText(element, "name"));
    rule->setPattern(storedPattern(rule->getName(), element));
    rule->setInclude(xmlvalues::text(element, "type") == "include");
    return rule;
}
