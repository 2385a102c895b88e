#pragma once

#include "zbcommon/FilterList.h"
#include "zbcommon/XmlPersistable.h"

#include <cstdint>

class TrackingJob;

// How a job tracks its folder: automatically or after asking the user, and which files count
// (the filter list). Track type, time-out and commit flag change only by loading or copying.
class TrackingOptions : public XmlPersistable {
public:
    static constexpr std::int32_t TRACK_AUTO = 0;
    static constexpr std::int32_t TRACK_ASK = 1;

    TrackingOptions();
    TrackingOptions(const TrackingOptions& other);
    TrackingOptions& operator=(const TrackingOptions& other);
    ~TrackingOptions() override;

    // The job that holds these options; also given to the filter list. Not owned.
    void setOwner(TrackingJob* owner_);
    FilterList& getFilterList() { return filterList; }
    const FilterList& getFilterList() const { return filterList; }

    std::int32_t getTrackType() const { return trackType; }
    std::int32_t getAskTimeout() const { return askTimeout; }
    bool isCommitAfterTimeout() const { return commitAfterTimeout; }

    void saveToElement(TiXmlNode* parent) override;
    void loadFromElement(TiXmlElement* element) override;

private:
    void loadFilters(TiXmlElement* filterCriterias);

    std::int32_t trackType = TRACK_AUTO;
    std::int32_t askTimeout = 0;
    bool commitAfterTimeout = false;
    TrackingJob* owner = nullptr;
    FilterList filterList;
};
