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
// Watchpost again whenever Watchpost ends. Answers why the folder is not tracked, or nothing.
std::wstring trackFolder(const std::filesystem::path& folder)
{
    const FileLocation location(StringUtil::convertFromUTF8(folder.string()));
    std::wstring failure = L"The core server could not be reached.";
    callProgram(DESKTOP_FOLDER_SOURCE, L"AdminServer", [&] {
        bool createdJob = false;
        TrackingJobManagerDelegate jobs;
        if (jobs.getTrackingForJob(location).getId() > 0) {
            failure.clear();
        } else {
            int newJobId = 0;
            const ErrorData refusal = jobs.createTrackingJobWithDefaults(location, newJobId);
            createdJob = true;
            if (newJobId > 0)
                failure.clear();
            else
                failure = L"The core server did not track " + location.toString() + L": "
                          + (refusal.message.empty() ? L"no reason given" : refusal.message);
        }
        quitCoreServer();
        if (createdJob)
            quitWatchpost();
    });
    return failure;
}

// Why "My Tracked Folder" on the desktop is not tracked, or nothing.
std::wstring trackDesktopFolder()
{
    const std::filesystem::path desktop = platform::desktopDirectory();
    if (desktop.empty())
        return L"The desktop folder is not known.";
    const std::filesystem::path folder = desktop / FOLDER_NAME;
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        return widePath(folder) + L" is there and is not a folder.";
    std::filesystem::create_directories(folder, error);
    if (error)
        return L"Could not create " + widePath(folder) + L": " + StringUtil::convertFromUTF8(error.message());
    return trackFolder(folder);
}

} // namespace
} // namespace rigging

std::uint32_t CreateDesktopTrackedFolder(rigging::InstallSession* session)
{
    using namespace rigging;
    return runAction(DESKTOP_FOLDER_SOURCE, [&] {
        const std::wstring failure = trackDesktopFolder();
        if (failure.empty())
            return ACTION_SUCCEEDED;
        logError(DESKTOP_FOLDER_SOURCE, failure);
        // The box alone would let an installation that tracks nothing report success. Its reason
        // goes below it too: before the installation sets the log level no ERROR line is shown.
        return failWithBox(*session, L"Failed to create desktop tracked folder.\n" + failure);
    });
}
