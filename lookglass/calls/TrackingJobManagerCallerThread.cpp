/*
 * Runs one tracking-job operation chosen by callCode through a delegate made for this call,
 * writing its outcome to result, answer or newJobId.
 */
#include "lookglass/calls/TrackingJobManagerCallerThread.h"

#include "zbcommon/TrackingJobManagerDelegate.h"

void TrackingJobManagerCallerThread::call()
{
    TrackingJobManagerDelegate jobs;
    switch (callCode) {
    case CREATE:
        result = jobs.createTrackingJob(folder, options, newJobId);
        break;
    case SET_OPTIONS:
        result = jobs.setTrackingOptions(job);
        break;
    case RESTORE:
        answer = jobs.restoreTrackingJob(job);
        break;
    case STOP_DELETE:
        // Stop-delete fills both: answer from the return value, result through the pointer.
        answer = jobs.stopDeleteTrackingJob(jobId, &result);
        break;
    case RESUME:
        // Resume writes nothing back, so answer and result keep their earlier values.
        jobs.resumeTrackingJob(jobId);
        break;
    default:
        break;
    }
}
