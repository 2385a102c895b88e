#pragma once

#include "lookglass/calls/HubworksCallerThread.h"

#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

// Creates, changes, restores, stops and resumes tracking jobs on a worker thread.
class TrackingJobManagerCallerThread : public HubworksCallerThread {
public:
    enum CallCode {
        NONE = 0,
        CREATE = 1,
        SET_OPTIONS = 2,
        RESTORE = 3,
        STOP_DELETE = 4,
        RESUME = 5,
    };

    FileLocation folder;
    TrackingOptions options;
    TrackingJob job;
    int jobId = 0;
    int newJobId = 0; // the caller's value before the call; create writes the server's id here
    bool answer = false;
    ErrorData result;
    int callCode = NONE;

    void call() override;
};
