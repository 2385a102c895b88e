/*
 * A worker-thread call whose inputs and outputs are public fields: targetFolder and callCode are
 * set before call() runs, and result is read after it.
 */
#pragma once

#include "lookglass/calls/HubworksCallerThread.h"

#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"

// Moves the repository on a worker thread.
class SystemAdminCallerThread : public HubworksCallerThread {
public:
    enum CallCode { NONE = 0, MIGRATE_REPOSITORY = 1 };

    FileLocation targetFolder;
    ErrorData result;
    int callCode = NONE;

    void call() override;
};
