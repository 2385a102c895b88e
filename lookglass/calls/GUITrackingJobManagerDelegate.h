#pragma once

#include "lookglass/calls/HubworksCallerThread.h"
#include "lookglass/calls/TrackingJobManagerCallerThread.h"

#include "zbcommon/TrackingJobManagerDelegate.h"

// The job delegate of the main thread; creating, changing, restoring, stopping and resuming a
// job run on a worker. Failures on the worker give the presets: code 1 with an empty message,
// false, or nothing.
class GUITrackingJobManagerDelegate : public TrackingJobManagerDelegate, public HubworksDelegate {
public:
    ErrorData createTrackingJob(const FileLocation& folder, const TrackingOptions& options, int& newJobId) override;
    ErrorData setTrackingOptions(const TrackingJob& job) override;
    void resumeTrackingJob(int jobId) override;
    bool stopDeleteTrackingJob(int jobId, ErrorData* why = nullptr) override;
    bool restoreTrackingJob(const TrackingJob& job) override;

private:
    TrackingJobManagerCallerThread worker_;
};
