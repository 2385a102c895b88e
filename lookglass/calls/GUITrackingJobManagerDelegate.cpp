/*
 * Each job call copies its arguments and a failure preset into the worker and runs it through
 * callOnWorker with the busy indicator on. It then copies the outputs back, so a call that fails
 * on the worker returns its preset unchanged.
 */
#include "lookglass/calls/GUITrackingJobManagerDelegate.h"

namespace {
using JobWorker = TrackingJobManagerCallerThread;
} // namespace

ErrorData GUITrackingJobManagerDelegate::createTrackingJob(const FileLocation& folder, const TrackingOptions& options,
                                                           int& newJobId)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](JobWorker& worker) {
            worker.result = ErrorData(1);
            worker.folder = folder;
            worker.options = options;
            // The caller's id goes in and is replaced by whatever the worker leaves, so a call
            // that fails before setting it hands back the id passed in.
            worker.newJobId = newJobId;
            worker.callCode = JobWorker::CREATE;
        },
        [&](JobWorker& worker) {
            newJobId = worker.newJobId;
            return worker.result;
        });
}

ErrorData GUITrackingJobManagerDelegate::setTrackingOptions(const TrackingJob& job)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](JobWorker& worker) {
            worker.result = ErrorData(1);
            worker.job = job;
            worker.callCode = JobWorker::SET_OPTIONS;
        },
        [](JobWorker& worker) { return worker.result; });
}

void GUITrackingJobManagerDelegate::resumeTrackingJob(int jobId)
{
    // The 0 from collect is discarded; resuming reports nothing, so a failure here stays silent.
    HubworksCallerThread::callOnWorker(
        worker_,
        [&](JobWorker& worker) {
            worker.jobId = jobId;
            worker.callCode = JobWorker::RESUME;
        },
        [](JobWorker&) { return 0; });
}

bool GUITrackingJobManagerDelegate::stopDeleteTrackingJob(int jobId, ErrorData* why)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](JobWorker& worker) {
            worker.answer = false;
            worker.result = ErrorData(1, L"");
            worker.jobId = jobId;
            worker.callCode = JobWorker::STOP_DELETE;
        },
        [why](JobWorker& worker) {
            if (why)
                *why = worker.result;
            return worker.answer;
        });
}

bool GUITrackingJobManagerDelegate::restoreTrackingJob(const TrackingJob& job)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](JobWorker& worker) {
            worker.answer = false;
            worker.job = job;
            worker.callCode = JobWorker::RESTORE;
        },
        [](JobWorker& worker) { return worker.answer; });
}
