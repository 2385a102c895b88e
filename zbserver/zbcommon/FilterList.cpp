/*
 * Keeps one job's filter rules and answers whether a file is excluded. isExcluded asks the two
 * fixed system rules first and then the user rules in order, and the first rule that matches
 * decides; only when none does do the recursion flag and the fallback apply. Every change to the
 * set of user rules calls updateFallback, which keeps fallbackSelectable, and fallbackInclude
 * while that flag is false, in step with the mix of include and exclude rules. The owner job is
 * handed to each rule as the folder it measures from.
 */
#include "zbcommon/FilterList.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"

#include <algorithm>
#include <utility>

// Each list builds its own system rules; they are never copied or changed.
FilterList::FilterList()
    : systemFilters{createSystemFilter(L"~*"), createSystemFilter(L".*")}
{
}

// The system rules must exist before the assignment, which copies everything else.
FilterList::FilterList(const FilterList& other)
    : systemFilters{createSystemFilter(L"~*"), createSystemFilter(L".*")}
{
    *this = other;
}

FilterList& FilterList::operator=(const FilterList& other)
{
    if (&other == this)
        return *this;
    trackRecursively = other.trackRecursively;
    trackHiddenFiles = other.trackHiddenFiles;
    fallbackInclude = other.fallbackInclude;
    // The owner is a plain pointer copied as is, so the copy refers to the same job.
    owner = other.owner;
    userFilters = cloneAll(other.userFilters);
    // When the copied rules do not mix includes and excludes, this replaces the copied
    // fallbackInclude with the derived value.
    updateFallback();
    return *this;
}

bool FilterList::setFallbackInclude(bool include)
{
    if (!fallbackSelectable)
        return false;
    fallbackInclude = include;
    return true;
}

// Changing the include flag of the returned rule leaves the fallback as it was until
// updateFallback is called.
FilterCriteriaPtr FilterList::getFilter(int index) const
{
    if (index < 0 || index >= getFilterCount())
        return FilterCriteriaPtr();
    return userFilters[static_cast<std::size_t>(index)];
}

FilterCriteriaList FilterList::getFilters() const
{
    return cloneAll(userFilters);
}

void FilterList::setFilters(const FilterCriteriaList& filters)
{
    // cloneAll drops null entries, and the list holds clones rather than the caller's objects.
    userFilters = cloneAll(filters);
    updateFallback();
}

bool FilterList::addFilter(const FilterCriteriaPtr& filter)
{
    // Holds the passed object itself, not a clone. A rule equal to a held one is refused even when
    // its include flag differs.
    if (!filter || findEqual(filter) != userFilters.end())
        return false;
    userFilters.push_back(filter);
    updateFallback();
    return true;
}

bool FilterList::removeFilter(const FilterCriteriaPtr& filter)
{
    if (!filter)
        return false;
    const auto found = findEqual(filter);
    if (found == userFilters.end())
        return false;
    userFilters.erase(found);
    updateFallback();
    return true;
}

bool FilterList::moveFilterUp(const FilterCriteriaPtr& filter)
{
    if (!filter)
        return false;
    const auto found = findEqual(filter);
    if (found == userFilters.end() || found == userFilters.begin())
        return false;
    // Reordering keeps the same rules, so the fallback stays as it is.
    std::iter_swap(found, found - 1);
    return true;
}

bool FilterList::moveFilterDown(const FilterCriteriaPtr& filter)
{
    const auto found = std::find(userFilters.begin(), userFilters.end(), filter);
    if (!filter || found == userFilters.end() || found + 1 == userFilters.end())
        return false;
    std::iter_swap(found, found + 1);
    return true;
}

bool FilterList::removeFilterAt(int index)
{
    if (index < 0 || index >= getFilterCount())
        return false;
    userFilters.erase(userFilters.begin() + index);
    updateFallback();
    return true;
}

bool FilterList::moveFilterUpAt(int index)
{
    if (index < 1 || index >= getFilterCount())
        return false;
    std::swap(userFilters[static_cast<std::size_t>(index)], userFilters[static_cast<std::size_t>(index - 1)]);
    return true;
}

bool FilterList::moveFilterDownAt(int index)
{
    if (index < 0 || index + 1 >= getFilterCount())
        return false;
    std::swap(userFilters[static_cast<std::size_t>(index)], userFilters[static_cast<std::size_t>(index + 1)]);
    return true;
}

// Examples: only exclude rules give fallbackInclude true, only include rules give false, and no
// rules at all give true. With both kinds the user's last choice is kept.
void FilterList::updateFallback()
{
    const bool anyInclude = std::any_of(userFilters.begin(), userFilters.end(),
                                        [](const FilterCriteriaPtr& rule) { return rule->isInclude(); });
    const bool anyExclude = std::any_of(userFilters.begin(), userFilters.end(),
                                        [](const FilterCriteriaPtr& rule) { return !rule->isInclude(); });
    fallbackSelectable = anyInclude && anyExclude;
    if (!fallbackSelectable)
        fallbackInclude = !anyInclude;
}

bool FilterList::isExcluded(const FileLocation& file) const
{
    // The job folder itself is never excluded, whatever the rules say.
    if (owner != nullptr && file == owner->getPath())
        return false;
    bool excluded = false;
    // System rules come first, so a user include rule cannot bring back a "~*" or ".*" file.
    if (decidedBy(systemFilters, file, excluded) || decidedBy(userFilters, file, excluded))
        return excluded;
    // Without recursion, a file below the top level that no rule decided is excluded whatever the
    // fallback says.
    if (owner != nullptr && !trackRecursively && !(file.getParent() == owner->getPath()))
        return true;
    return !fallbackInclude;
}

bool FilterList::decidedBy(const FilterCriteriaList& rules, const FileLocation& file, bool& excluded) const
{
    for (const FilterCriteriaPtr& rule : rules) {
        // Every rule gets the same owner and flags; the first match wins and later rules are not
        // asked.
        if (rule->matches(file, owner, trackHiddenFiles, trackRecursively)) {
            excluded = !rule->isInclude();
            return true;
        }
    }
    return false;
}

FilterCriteriaPtr FilterList::createSystemFilter(const std::wstring& pattern)
{
    FilterCriteriaPtr rule = createFilterCriteria(FilterCriteria::SYSTEM_FILE_NAME_KIND);
    rule->setPattern(pattern);
    rule->setInclude(false);
    return rule;
}

FilterCriteriaList FilterList::cloneAll(const FilterCriteriaList& filters)
{
    FilterCriteriaList clones;
    clones.reserve(filters.size());
    for (const FilterCriteriaPtr& rule : filters) {
        if (rule)
            clones.push_back(rule->clone());
    }
    return clones;
}

FilterCriteriaList::iterator FilterList::findEqual(const FilterCriteriaPtr& filter)
{
    // Dereferences `filter`, so each caller checks it for null first.
    return std::find_if(userFilters.begin(), userFilters.end(),
                        [&filter](const FilterCriteriaPtr& held) { return held->equals(*filter); });
}
