// CreateDesktopTrackedFolder: the folder "My Tracked Folder" on the user's desktop, tracked
// with the core server's default options.
#include "rigging/ActionFrame.h"
#include "rigging/ServerQuit.h"
#include "rigging/SetupActions.h"

#include "platform/base/XdgDirectories.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <filesystem>
#include <system_error>

namespace rigging {
namespace {

constexpr const wchar_t* DESKTOP_FOLDER_SOURCE = L"CreateDesktopTrackedFolder";
constexpr const char* FOLDER_NAME = "My Tracked Folder";

// The core server's own job for the folder, or a new one with its default options. Both
// servers are told to quit afterwards; the core server first, since while it runs it starts
// Watchpost again whenever Watchpost ends.
bool trackFolder(const std::filesystem::path& folder)
{
    bool success = false;
    callProgram(DESKTOP_FOLDER_SOURCE, L"AdminServer", [&] {
        bool createdJob = false;
        const FileLocation location(StringUtil::convertFromUTF8(folder.string()));
        TrackingJobManagerDelegate jobs;
        if (jobs.getTrackingForJob(location).getId() > 0) {
            success = true;
        } else {
            int newJobId = 0;
            const ErrorData refusal = jobs.createTrackingJobWithDefaults(location, newJobId);
            success = newJobId > 0;
            createdJob = true;
            if (!success)
                logError(DESKTOP_FOLDER_SOURCE, L"The core server did not track " + location.toString() + L": "
                                                    + (refusal.message.empty() ? L"no reason given" : refusal.message));
        }
        quitCoreServer();
        if (createdJob)
            quitWatchpost();
    });
    return success;
}

} // namespace
} // namespace rigging

std::uint32_t CreateDesktopTrackedFolder(rigging::InstallSession* session)
{
    using namespace rigging;
    return runAction(DESKTOP_FOLDER_SOURCE, [&] {
        bool success = false;
        const std::filesystem::path desktop = platform::desktopDirectory();
        if (!desktop.empty()) {
            const std::filesystem::path folder = desktop / FOLDER_NAME;
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
            success = trackFolder(folder);
        }
        // The box alone would let an installation that tracks nothing report success.
        if (!success)
            return failWithBox(*session, L"Failed to create desktop tracked folder.");
        return ACTION_SUCCEEDED;
    });
}
