#include "lookglass/calls/GUITrackingJobManagerDelegate.h"

namespace {
using Worker = TrackingJobManagerCallerThread;
} // namespace

ErrorData GUITrackingJobManagerDelegate::createTrackingJob(const FileLocation& folder, const TrackingOptions& options,
                                                           int& newJobId)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.result = ErrorData(1);
            worker.folder = folder;
            worker.options = options;
            worker.newJobId = newJobId;
            worker.callCode = Worker::CREATE;
        },
        [&](Worker& worker) {
            newJobId = worker.newJobId;
            return worker.result;
        });
}

ErrorData GUITrackingJobManagerDelegate::setTrackingOptions(const TrackingJob& job)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.result = ErrorData(1);
            worker.job = job;
            worker.callCode = Worker::SET_OPTIONS;
        },
        [](Worker& worker) { return worker.result; });
}

void GUITrackingJobManagerDelegate::resumeTrackingJob(int jobId)
{
    HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.jobId = jobId;
            worker.callCode = Worker::RESUME;
        },
        [](Worker&) { return 0; });
}

bool GUITrackingJobManagerDelegate::stopDeleteTrackingJob(int jobId)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.answer = false;
            worker.jobId = jobId;
            worker.callCode = Worker::STOP_DELETE;
        },
        [](Worker& worker) { return worker.answer; });
}

bool GUITrackingJobManagerDelegate::restoreTrackingJob(const TrackingJob& job)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.answer = false;
            worker.job = job;
            worker.callCode = Worker::RESTORE;
        },
        [](Worker& worker) { return worker.answer; });
}
