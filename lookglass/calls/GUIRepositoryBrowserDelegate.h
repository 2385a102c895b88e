#pragma once

#include "lookglass/calls/HubworksCallerThread.h"
#include "lookglass/calls/RepositoryBrowserCallerThread.h"

#include "zbcommon/RepositoryBrowserDelegate.h"

// The history delegate of the main thread; the two whole-history reads run on a worker and
// answer false when the call fails there.
class GUIRepositoryBrowserDelegate : public RepositoryBrowserDelegate, public HubworksDelegate {
public:
    bool getAllDirectoryRevisions(const TrackedObjectRecord& object, std::vector<RevisionInfo>& list) override;
    bool getAllDirectoryTags(const TrackedObjectRecord& object, DirectoryTagMap& tags) override;

private:
    RepositoryBrowserCallerThread worker_;
};
