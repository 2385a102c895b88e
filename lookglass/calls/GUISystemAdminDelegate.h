#pragma once

#include "lookglass/calls/HubworksCallerThread.h"
#include "lookglass/calls/SystemAdminCallerThread.h"

#include "zbcommon/SystemAdminDelegate.h"

// The system delegate of the main thread; moving the repository runs on a worker.
class GUISystemAdminDelegate : public SystemAdminDelegate, public HubworksDelegate {
public:
    // Hides the inherited call: code 1 with an empty message when the call fails.
    ErrorData migrateRepository(const FileLocation& newLocation);

private:
    SystemAdminCallerThread worker_;
};
