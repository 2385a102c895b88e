#pragma once

#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

#include <vector>

// The job half of the core server: listing, creating, pausing, resuming, removing and restoring
// tracking jobs, their options and the default options, including and excluding single items.
// Every failure is a CommunicationException. All operations are virtual so that a subclass can
// move the slow ones off its thread.
class TrackingJobManagerDelegate : public AbstractComDelegate {
public:
    TrackingJobManagerDelegate() = default;
    ~TrackingJobManagerDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;
    std::wstring getName() const override;

    virtual TrackingJob getTrackingJob(const FileLocation& path);
    virtual TrackingJob getTrackingJob(int jobId);
    virtual TrackingJob getTrackingForJob(const FileLocation& path);
    // Appends the server's jobs to the list; returns the server's count.
    virtual int getAllTrackingJobs(std::vector<TrackingJob>& list);
    virtual ErrorData createTrackingJob(const FileLocation& folder, const TrackingOptions& options, int& newJobId);
    virtual ErrorData createTrackingJobWithDefaults(const FileLocation& folder, int& newJobId);
    virtual ErrorData createTrackingJobPossible(const FileLocation& path);
    virtual ErrorData setTrackingOptions(const TrackingJob& job);
    virtual void setDefaultTrackingOptions(const TrackingOptions& options);
    virtual TrackingOptions getDefaultTrackingOptions();
    virtual ErrorData excludeFromTracking(const FileLocation& path);
    virtual ErrorData includeToTracking(const FileLocation& path);
    // The user's own checkout in which the path lies and which the core server leaves out (nothing
    // in it is recorded); empty when it lies in none.
    virtual FileLocation getLeftOutCheckout(const FileLocation& path);
    virtual void pauseTrackingJob(int jobId);
    virtual void pauseAllTrackingJobs();
    virtual void resumeTrackingJob(int jobId);
    virtual void resumeAllTrackingJobs();
    // Whether the job is gone; `why` gets the server's reason when it is not, or what of its
    // working copy is left for later when it is (code 0: nothing).
    virtual bool stopDeleteTrackingJob(int jobId, ErrorData* why = nullptr);
    virtual bool restoreTrackingJob(const TrackingJob& job);
    // The server's two counts, in order; left untouched when the call fails.
    virtual void getNumberTrackingJobs(int& first, int& second);

protected:
    // For tests: calls without a time-out of their own wait `callTimeout`.
    explicit TrackingJobManagerDelegate(std::chrono::microseconds callTimeout) : AbstractComDelegate(callTimeout) {}
    // For callers that must never wait long: creating the server object waits `createTimeout`.
    TrackingJobManagerDelegate(std::chrono::microseconds callTimeout, std::chrono::microseconds createTimeout)
        : AbstractComDelegate(callTimeout, createTimeout)
    {
    }
};
