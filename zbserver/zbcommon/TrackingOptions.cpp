/*
 * Copies a job's tracking options and saves or loads them as a tracking-options XML element with
 * TinyXML. Saving writes the filter list's flags as attributes, a track-ask child only for
 * TRACK_ASK, and one child per filter under filter-criterias; loading reads that shape back,
 * adding each rule through createFilterCriteriaFromElement. The owner is a plain pointer that
 * setOwner passes on to the filter list, and copying carries it over unchanged.
 */
#include "zbcommon/TrackingOptions.h"

#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/XmlValues.h"

#include <tinyxml.h>

namespace {
const wchar_t* const optionsSaveSource = L"TrackingOptions::saveToElement";
const wchar_t* const optionsLoadSource = L"TrackingOptions::loadFromElement";
} // namespace

TrackingOptions::TrackingOptions() = default;

// The copy keeps other's owner pointer; it names a different job only once setOwner is called.
TrackingOptions::TrackingOptions(const TrackingOptions& other)
    : XmlPersistable(other), trackType(other.trackType), askTimeout(other.askTimeout),
      commitAfterTimeout(other.commitAfterTimeout), owner(other.owner), filterList(other.filterList)
{
}

TrackingOptions& TrackingOptions::operator=(const TrackingOptions& other)
{
    if (&other == this)
        return *this;
    filterList = other.filterList;
    trackType = other.trackType;
    askTimeout = other.askTimeout;
    commitAfterTimeout = other.commitAfterTimeout;
    owner = other.owner;
    return *this;
}

TrackingOptions::~TrackingOptions() = default;

// Sets both pointers together so the options and their filter list name the same job.
void TrackingOptions::setOwner(TrackingJob* owner_)
{
    owner = owner_;
    filterList.setOwner(owner_);
}

void TrackingOptions::saveToElement(TiXmlNode* parent)
{
    Logger* logger = Logger::getInstance();
    logger->entering(optionsSaveSource);
    // A null parent logs an error and writes nothing.
    if (parent == nullptr) {
        logger->error(L"Parent element node is NULL", optionsSaveSource);
        return;
    }
    TiXmlElement* options = parent->InsertEndChild(TiXmlElement("tracking-options"))->ToElement();
    options->SetAttribute("recursive", filterList.isTrackRecursively() ? 1 : 0);
    options->SetAttribute("hidden-files", filterList.isTrackHiddenFiles() ? 1 : 0);
    options->SetAttribute("fallback-action", filterList.isFallbackInclude() ? "include" : "exclude");
    // A trackType other than TRACK_AUTO or TRACK_ASK writes no track-type attribute.
    if (trackType == TRACK_AUTO)
        options->SetAttribute("track-type", "AUTO");
    else if (trackType == TRACK_ASK)
        options->SetAttribute("track-type", "ASK");

    // Timeout and commit flag are saved only for TRACK_ASK, so an AUTO save drops them.
    if (trackType == TRACK_ASK) {
        TiXmlElement trackAsk("track-ask");
        trackAsk.SetAttribute("timeout", askTimeout);
        trackAsk.SetAttribute("commit-after-timeout", commitAfterTimeout ? 1 : 0);
        options->InsertEndChild(trackAsk);
    }

    TiXmlNode* filterCriterias = options->InsertEndChild(TiXmlElement("filter-criterias"));
    logger->debugf(optionsSaveSource, L"About to save filter criteria, count: %i", filterList.getFilterCount());
    for (int i = 0; i < filterList.getFilterCount(); ++i) {
        logger->debug(L"Saving a filter criteria", optionsSaveSource);
        filterList.getFilter(i)->saveToElement(filterCriterias);
    }
    logger->exiting(optionsSaveSource);
}

void TrackingOptions::loadFromElement(TiXmlElement* element)
{
    Logger* logger = Logger::getInstance();
    logger->entering(optionsLoadSource);
    if (element == nullptr) {
        logger->error(L"Source element node is NULL", optionsLoadSource);
        return;
    }
    // Any nonzero value counts as on, so 2 sets the flag just as 1 does.
    filterList.setTrackRecursively(xmlvalues::integer(element, "recursive") != 0);
    filterList.setTrackHiddenFiles(xmlvalues::integer(element, "hidden-files") != 0);
    // Only the exact text "include" selects include; "Include" or "exclude" give exclude.
    const bool fallbackInclude = xmlvalues::wideText(element, "fallback-action") == L"include";
    filterList.fallbackInclude = fallbackInclude; // as read, selectable or not

    // The match ignores case, so "ask" also gives TRACK_ASK; any other value, or no attribute,
    // leaves trackType as it was instead of resetting it to TRACK_AUTO.
    if (xmlvalues::hasAttribute(element, "track-type")
        && StringUtil::toUpper(xmlvalues::text(element, "track-type")) == "ASK") {
        trackType = TRACK_ASK;
        // Without a track-ask child the current timeout and commit flag stay.
        if (const TiXmlElement* trackAsk = element->FirstChildElement("track-ask")) {
            askTimeout = xmlvalues::integer(trackAsk, "timeout");
            commitAfterTimeout = xmlvalues::integer(trackAsk, "commit-after-timeout") != 0;
        }
    }

    loadFilters(element->FirstChildElement("filter-criterias"));
    // Set again through the setter once the rules are in, so whatever the setter does sees the
    // loaded rules.
    filterList.setFallbackInclude(fallbackInclude);
    logger->exiting(optionsLoadSource);
}

void TrackingOptions::loadFilters(TiXmlElement* filterCriterias)
{
    if (filterCriterias == nullptr)
        return;
    // A list that begins with anything but an element (a comment, say) holds no rules.
    TiXmlNode* first = filterCriterias->FirstChild();
    TiXmlElement* rule = first != nullptr ? first->ToElement() : nullptr;
    // After the first rule, NextSiblingElement skips comments and text, so only a leading
    // non-element ends the list early; each element goes to createFilterCriteriaFromElement
    // whatever its tag.
    for (; rule != nullptr; rule = rule->NextSiblingElement())
        filterList.addFilter(createFilterCriteriaFromElement(rule));
}
