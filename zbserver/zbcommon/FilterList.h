#pragma once

#include "zbcommon/FilterCriteria.h"

#include <vector>

class FileLocation;
class TrackingJob;

typedef std::vector<FilterCriteriaPtr> FilterCriteriaList;

// The rules of one job's options: the user's rules in order, the two fixed system rules
// ("~*" and ".*", both exclude), the recursion and hidden-files flags, and the fallback action
// for files that no rule names. Copies hold clones of the user rules.
class FilterList {
public:
    FilterList();
    FilterList(const FilterList& other);
    FilterList& operator=(const FilterList& other);

    void setOwner(TrackingJob* owner_) { owner = owner_; }

    bool isTrackRecursively() const { return trackRecursively; }
    void setTrackRecursively(bool recursive) { trackRecursively = recursive; }
    // Stored and saved only; no rule consults it.
    bool isTrackHiddenFiles() const { return trackHiddenFiles; }
    void setTrackHiddenFiles(bool hidden) { trackHiddenFiles = hidden; }

    bool isFallbackInclude() const { return fallbackInclude; }
    // The fallback is the user's choice only while the rules hold both includes and excludes.
    bool isFallbackSelectable() const { return fallbackSelectable; }
    // Takes the fallback only while it is selectable.
    bool setFallbackInclude(bool include);

    int getFilterCount() const { return static_cast<int>(userFilters.size()); }
    // The held rule itself; an empty pointer for an index outside the list.
    FilterCriteriaPtr getFilter(int index) const;
    FilterCriteriaList getFilters() const;
    void setFilters(const FilterCriteriaList& filters);

    // Each returns whether the list changed.
    bool addFilter(const FilterCriteriaPtr& filter);
    bool removeFilter(const FilterCriteriaPtr& filter);
    // Finds an equal rule.
    bool moveFilterUp(const FilterCriteriaPtr& filter);
    // Finds the very object (as getFilter hands it out).
    bool moveFilterDown(const FilterCriteriaPtr& filter);
    // The same by position, for callers that show the rules in order: equal rules can be held
    // twice when a held rule was edited, and then only the position names the right one.
    bool removeFilterAt(int index);
    bool moveFilterUpAt(int index);
    bool moveFilterDownAt(int index);

    void updateFallback();

    bool isExcluded(const FileLocation& file) const;

    static FilterCriteriaPtr createSystemFilter(const std::wstring& pattern);

private:
    friend class TrackingOptions; // loading stores the fallback as read

    static FilterCriteriaList cloneAll(const FilterCriteriaList& filters);
    FilterCriteriaList::iterator findEqual(const FilterCriteriaPtr& filter);
    // Whether a matching rule of `rules` decides, and then whether it excludes.
    bool decidedBy(const FilterCriteriaList& rules, const FileLocation& file, bool& excluded) const;

    bool fallbackInclude = true;
    bool fallbackSelectable = false;
    bool trackHiddenFiles = false;
    bool trackRecursively = false;
    FilterCriteriaList userFilters;
    FilterCriteriaList systemFilters;
    TrackingJob* owner = nullptr;
};
