#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingOptions.h"
#include "zbcommon/XmlPersistable.h"

#include <cstdint>

// A tracked folder: its id (given by the core server; 0 means no job), the folder, whether it
// is active or paused, and its options, which it owns.
class TrackingJob : public XmlPersistable {
public:
    TrackingJob();
    explicit TrackingJob(std::int32_t id_);
    TrackingJob(const TrackingJob& other);
    TrackingJob& operator=(const TrackingJob& other);
    ~TrackingJob() override;

    std::int32_t getId() const { return id; }
    bool isValid() const { return id > 0; }
    // Equal ids.
    bool operator==(const TrackingJob& other) const { return id == other.id; }

    bool setPath(const FileLocation& location);
    FileLocation getPath() const { return path; }

    // Copies `options` in; this job becomes their owner.
    void setOptions(const TrackingOptions& options_);
    TrackingOptions& getOptions() { return options; }
    const TrackingOptions& getOptions() const { return options; }

    void setActive() { paused = 0; }
    void setPaused() { paused = 1; }
    bool isActive() const { return paused == 0; }
    bool isPaused() const { return paused == 1; }
    // An active job whose changes are not being recorded for now (the core server's word; never
    // saved).
    void setRecordingStopped(bool stopped) { recordingStopped = stopped; }
    bool isRecordingStopped() const { return recordingStopped; }
    // An active job that records its changes, while a Subversion checkout of the user's own in
    // its folder is left out (the core server's word; never saved).
    void setCheckoutLeftOut(bool leftOut) { checkoutLeftOut = leftOut; }
    bool hasCheckoutLeftOut() const { return checkoutLeftOut; }

    // The folder itself or a location below it.
    bool contains(const FileLocation& location) const;
    // The folder itself, or a location below it that the options do not exclude and that is
    // not named ".svn".
    bool isTracked(const FileLocation& location) const;

    void saveToElement(TiXmlNode* parent) override;
    void loadFromElement(TiXmlElement* element) override;

private:
    std::int32_t id = 0;
    TrackingOptions options;
    FileLocation path;
    std::int32_t paused = 0;
    bool recordingStopped = false;
    bool checkoutLeftOut = false;
    std::int32_t trackedSince = 0;
    std::int32_t lastTimeTracked = 0;
};
