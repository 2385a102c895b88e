/*
 * Moving the repository runs on the worker with code 1 preset, so a call that throws there hands
 * that code back to the caller.
 */
#include "lookglass/calls/GUISystemAdminDelegate.h"

ErrorData GUISystemAdminDelegate::migrateRepository(const FileLocation& newLocation)
{
    return HubworksCallerThread::callOnWorker(
        worker_,
        [&](SystemAdminCallerThread& worker) {
            worker.result = ErrorData(1);
            worker.targetFolder = newLocation;
            worker.callCode = SystemAdminCallerThread::MIGRATE_REPOSITORY;
        },
        [](SystemAdminCallerThread& worker) { return worker.result; });
}
