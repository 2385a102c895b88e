/*
 * Runs the repository migration when callCode asks for it, keeping the delegate's ErrorData in
 * result.
 */
#include "lookglass/calls/SystemAdminCallerThread.h"

#include "zbcommon/SystemAdminDelegate.h"

void SystemAdminCallerThread::call()
{
    SystemAdminDelegate admin;
    if (callCode == MIGRATE_REPOSITORY)
        result = admin.migrateRepository(targetFolder);
}
