/*
 * Fixture base that gives each test a freshly installed hubworks server and one common-library
 * delegate per service. The constructor drops cached paths before installing, so paths resolved by
 * an earlier test are not reused. startTracking creates the repository and a default tracking job
 * over the folder. newestRevision reads back the latest revision number for any path.
 */
#pragma once

// The core server as the system's own clients meet it: the stand-in started by the private
// bus, every call made through the common library's delegates, on a real repository.
#include "HubworksOnTheBus.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <filesystem>

namespace chxtest {

namespace fs = std::filesystem;

// Paths go through UTF-8 into the wide strings that the delegates take.
inline std::wstring wide(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }
inline FileLocation location(const fs::path& path) { return FileLocation(wide(path)); }

class DelegateContract : public HubworksOnTheBus {
protected:
    DelegateContract()
    {
        PathUtil::forgetCachedPaths();
        installHubworks({"-Embedding"});
    }

    // Only one revision is requested, the newest; an untracked or unknown path yields an empty
    // list and so 0.
    int newestRevision(const fs::path& path)
    {
        std::vector<RevisionInfo> revisions;
        browser.getRevisionInfo(TrackedObjectRecord(wide(path)), 1, revisions);
        return revisions.empty() ? 0 : revisions.front().getRevision();
    }
    // EXPECT rather than ASSERT lets the test continue; id starts at 0, so a call that never sets
    // it returns 0.
    int startTracking()
    {
        EXPECT_TRUE(admin.createNewRepository(location(repository)));
        int id = 0;
        const ErrorData result = jobs.createTrackingJobWithDefaults(location(folder), id);
        EXPECT_EQ(result.code, 0) << StringUtil::convertToUTF8(result.message);
        return id;
    }

    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
    RepositoryBrowserDelegate browser;
    TrackedObjectManagerDelegate objects;
    FSEventHandlerDelegate events;
};

} // namespace chxtest
