#include "hubworks/WireRecords.h"

#include "zbcommon/FilterCriteria.h"
#include "zbcommon/FilterList.h"
#include "zbcommon/StringUtil.h"

namespace hubworks::wire {

namespace {

std::string utf8(const std::wstring& text) { return StringUtil::convertToUTF8(text); }
std::wstring wide(const std::string& text) { return StringUtil::convertFromUTF8(text); }

constexpr const char* separator = "<>";

} // namespace

std::string encodeFilterList(const TrackingOptions& options)
{
    const FilterList& filters = options.getFilterList();
    std::string text;
    for (int index = 0; index < filters.getFilterCount(); ++index) {
        const FilterCriteriaPtr rule = filters.getFilter(index);
        if (index > 0)
            text += separator;
        text += utf8(rule->getName()) + separator + utf8(rule->getPattern()) + separator
                + (rule->isInclude() ? "I" : "E");
    }
    return text;
}

void decodeFilterList(const std::string& text, TrackingOptions& options)
{
    FilterCriteriaList rules;
    std::size_t position = 0;
    for (;;) {
        const std::size_t a = text.find(separator, position);
        if (a == std::string::npos)
            break;
        const std::string kind = text.substr(position, a - position);
        const std::size_t b = text.find(separator, a + 2);
        const std::string pattern = text.substr(a + 2, b == std::string::npos ? std::string::npos : b - a - 2);
        const bool include = b != std::string::npos && b + 2 < text.size() && text[b + 2] == 'I';
        FilterCriteriaPtr rule = createFilterCriteria(wide(kind));
        rule->setInclude(include);
        rule->setPattern(wide(pattern));
        rules.push_back(rule);
        if (b == std::string::npos)
            break;
        position = b + 5;
        if (position > text.size())
            break;
    }
    options.getFilterList().setFilters(rules);
}

Options toWire(const TrackingOptions& options)
{
    const FilterList& filters = options.getFilterList();
    return Options(0, filters.isTrackRecursively() ? 1 : 0, filters.isFallbackInclude() ? 1 : 0, 0,
                   encodeFilterList(options));
}

TrackingOptions fromWire(const Options& record)
{
    TrackingOptions options;
    options.getFilterList().setTrackRecursively(record.get<1>() != 0);
    if (!record.get<4>().empty())
        decodeFilterList(record.get<4>(), options);
    options.getFilterList().setFallbackInclude(record.get<2>() != 0);
    return options;
}

Job toWire(const TrackingJob& job)
{
    return Job(job.getId(), utf8(job.getPath().toString()), static_cast<std::int16_t>(job.isPaused() ? 1 : 0), 0, 0,
               toWire(job.getOptions()));
}

TrackingJob fromWire(const Job& record)
{
    if (record.get<0>() == 0)
        return TrackingJob();
    TrackingJob job(record.get<0>());
    if (!record.get<1>().empty())
        job.setPath(FileLocation(wide(record.get<1>())));
    if (record.get<2>() != 0)
        job.setPaused();
    else
        job.setActive();
    job.setOptions(fromWire(record.get<5>()));
    return job;
}

Error toWire(const ErrorResult& result)
{
    return Error(utf8(result.message), result.code);
}

std::string encodeRevisionEntries(const std::vector<ChangedPath>& changes)
{
    std::string text;
    for (const ChangedPath& change : changes) {
        if (!text.empty())
            text += separator;
        text += change.path + separator + change.path + separator;
        if (change.copyFromRevision > 0)
            text += change.copyFromPath + separator + std::to_string(change.copyFromRevision) + separator;
        text += std::to_string(change.action);
    }
    return text;
}

Revision toWire(const LogRevision& revision)
{
    return Revision(static_cast<std::int32_t>(revision.revision), revision.date, 0, revision.author,
                    revision.message, std::string(), encodeRevisionEntries(revision.changes));
}

Revision emptyRevision()
{
    return Revision(0, 0, 1, std::string(), std::string(), std::string(), std::string());
}

Object toWire(const ObjectAnswer& object)
{
    return Object(utf8(object.path), utf8(object.companionPath),
                  object.newest ? toWire(*object.newest) : emptyRevision());
}

std::vector<Revision> toWire(const std::vector<LogRevision>& revisions)
{
    std::vector<Revision> result;
    result.reserve(revisions.size());
    for (const LogRevision& revision : revisions)
        result.push_back(toWire(revision));
    return result;
}

std::vector<Tag> toWire(const std::vector<TagRecord>& tags)
{
    std::vector<Tag> result;
    for (const TagRecord& tag : tags)
        result.emplace_back(static_cast<std::int32_t>(tag.revision), tag.name);
    return result;
}

std::string directoryTags(const std::vector<TagRecord>& tags)
{
    std::string text;
    for (const TagRecord& tag : tags) {
        if (tag.paths.empty())
            continue;
        if (!text.empty())
            text += "<<>>";
        text += std::to_string(tag.revision);
        for (const std::string& path : tag.paths)
            text += separator + path + separator + tag.name;
    }
    return text;
}

} // namespace hubworks::wire
