/*
 * Registers Chronodex's four programs with the session, as systemd user units or as D-Bus
 * services, and unregisters them again. Registration runs each program with a switch and waits for
 * its status; afterwards the bus is told to reread its service files. The desktop files are the
 * regular files under the data folder's applications and icons whose names contain chronodex. They
 * are mirrored by relative path into the user's data home, and the removal deletes only copies
 * still equal to the installed file. The checks only report what the desktop or the file manager
 * will not find; they never fail the installation.
 */
#include "rigging/setup/UserRegistration.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/ChildProcess.h"
#include "platform/base/XdgDirectories.h"
#include "platform/dbus/BusConfiguration.h"
#include "platform/dbus/ServiceFile.h"
#include "platform/dbus/UserServiceManager.h"
#include "rigging/PendingRemovals.h"
#include "rigging/setup/RunningFileManagers.h"

#include "interfaces/ComIdentifiers.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rigging::setup {
namespace {

// One program of the installation: its file name in the program folder, whether it may run as a
// systemd unit, and the bus name under which its service file is removed by hand.
struct Registration {
    const char* program;
    bool isService; // a systemd user unit where a user manager runs
    std::string_view busName;
};

// Registered and unregistered in this order; only hubworks and watchpost can become units.
constexpr Registration REGISTRATIONS[] = {
    {"hubworks", true, COM_CLASS_ComHubworks.busName},
    {"watchpost", true, COM_CLASS_ComEventAdapter.busName},
    {"signalbox", false, COM_CLASS_ComTray.busName},
    {"lookglass", false, COM_CLASS_ComGUI.busName},
};

// Services get -Service only when a user manager runs; everything else, the tray and the window
// included, gets -RegServer.
const char* registrationSwitch(const Registration& registration, ServiceRunner runner)
{
    return registration.isService && runner == ServiceRunner::UserManager ? "-Service" : "-RegServer";
}

// The match ignores case, so "Chronodex.png" and "chronodex.desktop" count and "other.png" does
// not.
bool isOurs(const std::filesystem::path& file)
{
    std::string name = file.filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("chronodex") != std::string::npos;
}

std::string readWhole(const std::filesystem::path& file)
{
    // A file that cannot be opened reads as empty text rather than raising an error.
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Answers whether the user's copy was written (false: it was the same already).
bool copyWhenDifferent(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::string content = readWhole(from);
    std::error_code error;
    // An equal regular file already there is left untouched and is not rewritten; a missing
    // target, or one that is not a regular file, is written.
    if (std::filesystem::is_regular_file(to, error) && readWhole(to) == content)
        return false;
    std::filesystem::create_directories(to.parent_path());
    platform::replaceFileAtomically(to, content);
    return true;
}

// The bus reads the service files again, so that it starts the programs registered (or no longer
// starts those removed).
void reloadBusServiceFiles(SetupReport& report)
{
    // A failure is reported, not thrown, so the registration steps before it stand.
    try {
        platform::dbus::reloadSessionBusConfiguration();
        report.step("reload the session bus's service files", "done");
    } catch (const std::exception& failure) {
        report.failed("reload the session bus's service files", failure.what());
    }
}

std::vector<std::filesystem::path> installedDesktopFiles(const std::filesystem::path& dataFolder)
{
    std::vector<std::filesystem::path> files;
    // Only these two subfolders are searched, and a missing one is skipped.
    for (const char* folder : {"applications", "icons"}) {
        std::error_code error;
        const std::filesystem::path root = dataFolder / folder;
        if (!std::filesystem::is_directory(root, error))
            continue;
        // An error from the iterator ends that folder's walk, keeping the files found so far.
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error) && isOurs(it->path()))
                files.push_back(it->path());
    }
    // Sorted so that copies and removals go in the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Connecting decides the runner; only ServiceManagerError means Bus, and any other exception
// passes to the caller.
ServiceRunner availableServiceRunner()
{
    try {
        platform::dbus::connectUserServiceManager();
        return ServiceRunner::UserManager;
    } catch (const platform::dbus::ServiceManagerError&) {
        return ServiceRunner::Bus;
    }
}

void registerPrograms(const InstallLayout& layout, ServiceRunner runner, SetupReport& report)
{
    // Said first, so that the report shows why the registration switches below differ.
    report.step("services", runner == ServiceRunner::UserManager
                                ? "the core server and Watchpost run as systemd user units, which start at log-in"
                                : "no systemd user manager runs: the core server and Watchpost are registered as "
                                  "D-Bus services, which the bus starts when they are first called, and an "
                                  "autostart entry starts them at log-in");
    // Status 0 is done; any other status, or a failure to start the program, is a failed step, and
    // the loop goes on to the next program.
    for (const Registration& registration : REGISTRATIONS) {
        const std::string step = std::string("register ") + registration.program;
        const std::filesystem::path program = layout.programFolder / registration.program;
        const char* how = registrationSwitch(registration, runner);
        try {
            const int status = platform::runAndWait({program.string(), how});
            if (status == 0)
                report.step(step, "done");
            else
                report.failed(step, program.string() + " " + how + " ended with status " + std::to_string(status));
        } catch (const std::exception& error) {
            report.failed(step, error.what());
        }
    }
    // Reloaded even after a failed registration, so that the bus picks up the ones that succeeded.
    reloadBusServiceFiles(report);
}

void installDesktopFiles(const InstallLayout& layout, SetupReport& report)
{
    const std::filesystem::path userData = platform::dataHome();
    std::error_code error;
    // When the install's data folder is the user's data home, the files are already where the
    // desktop looks; an error while comparing counts as different, and the copies are made.
    if (std::filesystem::equivalent(layout.dataFolder, userData, error)) {
        report.step("desktop files", "installed into the user's data folder already");
        return;
    }
    int written = 0, unchanged = 0;
    for (const std::filesystem::path& file : installedDesktopFiles(layout.dataFolder)) {
        // The copy keeps its path below the data folder:
        // <prefix>/share/icons/hicolor/48x48/apps/chronodex.png goes to
        // icons/hicolor/48x48/apps/chronodex.png under the data home.
        const std::filesystem::path target = userData / std::filesystem::relative(file, layout.dataFolder);
        try {
            // A failed copy is reported for that file and the rest still go; the summary counts
            // only the copies that worked.
            if (copyWhenDifferent(file, target))
                ++written;
            else
                ++unchanged;
        } catch (const std::exception& failure) {
            report.failed("desktop file " + target.string(), failure.what());
        }
    }
    report.step("desktop files", std::to_string(written) + " installed, " + std::to_string(unchanged) + " unchanged");
}

void checkDataFolderSearched(const InstallLayout& layout, SetupReport& report)
{
    // The data home comes first, then XDG_DATA_DIRS, falling back to the standard default when it
    // is unset or empty; empty entries such as those from "::" are dropped.
    std::vector<std::filesystem::path> searched{platform::dataHome()};
    const char* variable = std::getenv("XDG_DATA_DIRS");
    std::stringstream folders(variable != nullptr && *variable != '\0' ? variable : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty())
            searched.emplace_back(folder);
    std::error_code error;
    // Any searched folder equal to the installed data folder ends the check with nothing to say; a
    // comparison error counts as not equal.
    for (const std::filesystem::path& folder : searched)
        if (std::filesystem::equivalent(folder, layout.dataFolder, error))
            return;
    // This is advice only: it is a step, not a failure, so the installation goes on.
    report.step("XDG_DATA_DIRS", layout.dataFolder.string() + " is not in it, so the desktop does not find the icons "
                                 "installed there (the file manager's emblems among them) for other users: add it to "
                                 "XDG_DATA_DIRS in the session's environment (for this user the copies in "
                                 + platform::dataHome().string() + " stand in)");
}

// A file manager that has the module follows the set-up as it happens; one that started before
// the module was installed has not loaded it.
std::string runningWithoutIt(const std::filesystem::path& module)
{
    // Only the first process found without the module is named in the message.
    const std::vector<pid_t> without = fileManagersWithoutModule(module);
    if (without.empty())
        return {};
    return "; the file manager running now (process " + std::to_string(without.front()) + ") has not loaded it (it "
           "started before this module was installed) and shows Chronodex's emblems and menu once it is started "
           "again (`nautilus -q` ends it)";
}

void checkFileManagerExtension(const InstallLayout& layout, SetupReport& report)
{
    // The file manager loads extensions only from fileManagerExtensionFolder, so a module found
    // elsewhere is reported as unseen by it; a failed comparison counts as elsewhere.
    const std::filesystem::path module = layout.extensionFolder / FILE_MANAGER_EXTENSION_NAME;
    std::error_code error;
    const bool loaded = std::filesystem::equivalent(layout.extensionFolder, layout.fileManagerExtensionFolder, error);
    // None of the three outcomes is a failure, so the installation goes on without the extension.
    if (std::filesystem::is_regular_file(module, error) && !loaded)
        report.step("file-manager extension",
                    "installed in " + layout.extensionFolder.string() + " under the prefix, but the file manager loads "
                    "extensions only from " + layout.fileManagerExtensionFolder.string() + ", so it shows no emblems: "
                    "install into the configured prefix as root (`sudo cmake --install build/default`) for them");
    else if (std::filesystem::is_regular_file(module, error))
        report.step("file-manager extension", "in place (" + module.string() + ")" + runningWithoutIt(module));
    else
        report.step("file-manager extension",
                    "not installed: missing from " + layout.extensionFolder.string()
                          + ", the only folder the file manager loads extensions from: install it there with "
                            "`cmake --install` (as root where that folder needs it)");
}

void unregisterPrograms(const InstallLayout& layout, SetupReport& report)
{
    for (const Registration& registration : REGISTRATIONS) {
        const std::string step = std::string("unregister ") + registration.program;
        const std::filesystem::path program = layout.programFolder / registration.program;
        try {
            std::error_code error;
            // A program still present unregisters itself; when it is gone or -UnregServer returns
            // nonzero, its service file is removed by bus name so that the bus no longer starts
            // it. A failure to start the program makes the step failed.
            if (std::filesystem::exists(program, error) && platform::runAndWait({program.string(), "-UnregServer"}) == 0) {
                report.step(step, "done");
                continue;
            }
            platform::dbus::removeServiceFile(std::string(registration.busName));
            report.step(step, "its service file removed");
        } catch (const std::exception& failure) {
            report.failed(step, failure.what());
        }
    }
    // Reloaded even after a failed step, so that the bus stops starting the programs whose files
    // went.
    reloadBusServiceFiles(report);
}

void removeDesktopFiles(const InstallLayout& layout, SetupReport& report)
{
    const std::filesystem::path userData = platform::dataHome();
    std::error_code error;
    // Here no copies were made, so there are none to remove.
    if (std::filesystem::equivalent(layout.dataFolder, userData, error)) {
        report.step("desktop files", "installed into the user's data folder, where removing the installed files "
                                     "(the build tree's target `uninstall`) takes them");
        return;
    }
    int removed = 0, kept = 0;
    for (const std::filesystem::path& file : installedDesktopFiles(layout.dataFolder)) {
        const std::filesystem::path copy = userData / std::filesystem::relative(file, layout.dataFolder);
        // symlink_status is used so that a link, a folder or a missing entry at the copy's place
        // is left alone, and only a regular file is looked at.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(copy, error)))
            continue;
        // A copy that differs from the installed file is treated as changed by the user and kept.
        if (readWhole(copy) != readWhole(file)) {
            ++kept;
            continue;
        }
        // A failed removal is reported for that file, and the others still go.
        if (std::filesystem::remove(copy, error))
            ++removed;
        else
            report.failed("desktop file " + copy.string(), error.message());
    }
    // Copies that were never there count in neither number.
    report.step("desktop files", std::to_string(removed) + " removed, " + std::to_string(kept) + " changed by the user and kept");
}

} // namespace rigging::setup
