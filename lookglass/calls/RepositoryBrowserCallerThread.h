#pragma once

#include "lookglass/calls/HubworksCallerThread.h"

#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <vector>

// Fetches a tracked folder's whole revision history or its tags on a worker thread.
class RepositoryBrowserCallerThread : public HubworksCallerThread {
public:
    enum CallCode { NONE = 0, ALL_DIRECTORY_REVISIONS = 1, ALL_DIRECTORY_TAGS = 2 };

    TrackedObjectRecord object;
    std::vector<RevisionInfo> revisions;
    DirectoryTagMap tags;
    bool answer = false;
    int callCode = NONE;

    void call() override;
};
