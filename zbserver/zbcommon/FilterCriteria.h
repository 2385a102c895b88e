#pragma once

#include "zbcommon/XmlPersistable.h"

#include <boost/shared_ptr.hpp>
#include <string>

class FileLocation;
class FilterCriteria;
class TrackingJob;

typedef boost::shared_ptr<FilterCriteria> FilterCriteriaPtr;

// A rule that includes or excludes files of a tracking job. This base class stands for a rule
// of a kind the system does not know: it keeps its pattern but never matches.
class FilterCriteria : public XmlPersistable {
public:
    FilterCriteria();
    ~FilterCriteria() override;

    // <filter-criteria name="kind" type="include|exclude">pattern</filter-criteria>
    void saveToElement(TiXmlNode* parent) override;
    void loadFromElement(TiXmlElement* element) override;

    // `job` gives the job folder (none: an empty one); only the recursion flag is consulted.
    virtual bool matches(const FileLocation& file, const TrackingJob* job, bool trackHiddenFiles,
                         bool trackRecursively);
    virtual bool matchesFile(const FileLocation& file);
    virtual void setPattern(const std::wstring& pattern);
    virtual bool acceptsPattern(const std::wstring& pattern);
    virtual FilterCriteriaPtr clone() const;
    // Takes kind, pattern and include flag of `other`.
    virtual void assign(const FilterCriteria& other);
    // The same object, or the same pattern and kind (the include flag does not count).
    virtual bool equals(const FilterCriteria& other) const;

    std::wstring getPattern() const { return pattern; }
    std::wstring getName() const { return name; }
    bool isInclude() const { return include; }
    void setInclude(bool include_) { include = include_; }

    static const wchar_t* const EMPTY_KIND;
    static const wchar_t* const FILE_NAME_KIND;
    static const wchar_t* const SYSTEM_FILE_NAME_KIND;

protected:
    std::wstring pattern;
    std::wstring name;
    bool include = true;
};

// A rule by file name ("*.tmp", "Thumbs.db") or by folder below the job folder ("/build/",
// "/docs/*.bak"). "*" and "?" are wildcards that ignore letter case; names without them
// compare exactly.
class FileNameFilterCriteria : public FilterCriteria {
public:
    FileNameFilterCriteria();
    ~FileNameFilterCriteria() override;

    bool matches(const FileLocation& file, const TrackingJob* job, bool trackHiddenFiles,
                 bool trackRecursively) override;
    // An invalid pattern is ignored: the rule keeps what it had.
    void setPattern(const std::wstring& pattern) override;
    FilterCriteriaPtr clone() const override;

    std::wstring getFolderPart() const { return folderPart; }
    std::wstring getNamePart() const { return namePart; }
    void setParts(const std::wstring& folder, const std::wstring& fileName);
    void setFolderPart(const std::wstring& folder);
    void setNamePart(const std::wstring& fileName);

    static std::wstring buildPattern(const std::wstring& folder, const std::wstring& fileName);
    // Whether the pattern has a folder part; the folder part begins and ends with "/".
    static bool splitPattern(const std::wstring& pattern, std::wstring& folder, std::wstring& fileName);
    static bool isValidPattern(const std::wstring& pattern);
    static bool isValidRule(const std::wstring& folder, const std::wstring& fileName);
    // The first path component of `file` below `folder`.
    static std::wstring relativeFirstComponent(const FileLocation& file, const FileLocation& folder);

private:
    bool matchesFolderRule(const FileLocation& file, const FileLocation& root) const;
    bool matchesPlainRule(const FileLocation& file, const FileLocation& root, bool trackRecursively) const;
    bool nameMatches(const std::wstring& text, const std::wstring& wanted) const;

    bool hasWildcards = false;
    bool hasFolderPart = false;
    std::wstring folderPart;
    std::wstring namePart;
};

// The fixed rules of every list ("~*", ".*"): file-name rules under a kind of their own.
class SystemFilterCriteria : public FileNameFilterCriteria {
public:
    SystemFilterCriteria();
};

// "file-name" and "system-file-name" make those rules; any other kind a rule of kind "empty".
FilterCriteriaPtr createFilterCriteria(const std::wstring& kind);
FilterCriteriaPtr createFilterCriteriaFromElement(TiXmlElement* element);
