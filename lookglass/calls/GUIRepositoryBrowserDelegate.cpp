/*
 * Both whole-history reads work the same way. They copy the object and the caller's container into
 * the worker and run the call there. Then they move the filled container back and return the
 * worker's answer, which is preset to false so that a failed call reports false.
 */
#include "lookglass/calls/GUIRepositoryBrowserDelegate.h"

namespace {
using Worker = RepositoryBrowserCallerThread;
} // namespace

bool GUIRepositoryBrowserDelegate::getAllDirectoryRevisions(const TrackedObjectRecord& object,
                                                            std::vector<RevisionInfo>& list)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.answer = false;
            worker.object = object;
            worker.revisions = list;
            worker.callCode = Worker::ALL_DIRECTORY_REVISIONS;
        },
        [&](Worker& worker) {
            // Clearing after the move leaves the worker's container empty for its next call, since
            // a moved-from vector is only in a valid but unspecified state.
            list = std::move(worker.revisions);
            worker.revisions.clear();
            return worker.answer;
        });
}

bool GUIRepositoryBrowserDelegate::getAllDirectoryTags(const TrackedObjectRecord& object, DirectoryTagMap& tags)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](Worker& worker) {
            worker.answer = false;
            worker.object = object;
            worker.tags = tags;
            worker.callCode = Worker::ALL_DIRECTORY_TAGS;
        },
        [&](Worker& worker) {
            tags = std::move(worker.tags);
            worker.tags.clear();
            return worker.answer;
        });
}
