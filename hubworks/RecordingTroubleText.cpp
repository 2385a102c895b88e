/*
 * Builds the problem and remedy texts shown to the user, for a job that stops recording and for a
 * repository that cannot be opened. TroubleScene::found gathers the facts: the repository's and
 * the working copy's FolderCondition, the lock flag, the log file and whether the server runs as a
 * user unit. Each of the two text functions tests those facts in a fixed order and answers with
 * the first that applies. Where none applies, it ends in a general text that points at the log
 * file.
 */
#include "hubworks/RecordingTroubleText.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/UserUnitFile.h"
#include "zbcommon/StringUtil.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace hubworks {

namespace {

namespace fs = std::filesystem;

const std::wstring RECORDING_GOES_ON = L"; recording then goes on by itself.";

std::wstring plainWide(const std::string& text) { return StringUtil::convertFromUTF8(text); }

bool isDiskFull(const std::string& folder)
{
    // A folder that statvfs cannot look at counts as not full.
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0)
        return false;
    // Root's reserve does not count: the server runs as the user.
    return disk.f_bavail == 0;
}

bool isWritableByUser(const std::string& folder)
{
    // Only a refusal for permission or a read-only file system counts as not writable; any other
    // failure of access, such as an I/O error, is taken as writable.
    return ::access(folder.c_str(), W_OK) == 0 || (errno != EACCES && errno != EPERM && errno != EROFS);
}

std::wstring troubleDetailsIn(const std::wstring& logFile)
{
    return logFile.empty() ? L"" : L" The reason is in " + logFile + L".";
}

// The autostart entry's command: Signalbox asks the core server to start the system.
std::wstring startSystemCommand()
{
    return plainWide("dbus-send --session --print-reply --dest=" + std::string(COM_CLASS_ComTray.busName) + " "
                     + std::string(COM_CLASS_ComTray.objectPath) + " " + std::string(COM_CLASS_ComTray.interfaceName)
                     + ".delegateStartSystem");
}

std::wstring svnFolderOf(const std::string& jobFolder)
{
    return plainWide((fs::path(jobFolder) / ".svn").string());
}

} // namespace

FolderCondition FolderCondition::of(const std::string& folder, const std::string& marker)
{
    FolderCondition condition;
    std::error_code error;
    // The error_code overloads keep a missing or unreachable folder from throwing, so such a
    // folder just counts as not present. A present folder also needs the marker inside it where
    // one is given: "format" for a repository and "wc.db" for a ".svn".
    condition.present = fs::is_directory(folder, error) && (marker.empty() || fs::exists(fs::path(folder) / marker, error));
    // An absent folder is not looked at further, so writable and diskFull keep their defaults.
    if (!condition.present)
        return condition;
    condition.writable = isWritableByUser(folder);
    condition.diskFull = isDiskFull(folder);
    return condition;
}

TroubleScene TroubleScene::found(const std::string& repository, const std::string& jobFolder, bool workingCopyLocked,
                                 const std::wstring& logFile)
{
    TroubleScene scene;
    scene.repository = repository;
    scene.repositoryCondition = FolderCondition::of(repository, "format");
    scene.jobFolder = jobFolder;
    // Without a job folder, the working copy condition keeps its defaults.
    if (!jobFolder.empty())
        scene.workingCopyCondition = FolderCondition::of((fs::path(jobFolder) / ".svn").string(), "wc.db");
    scene.workingCopyLocked = workingCopyLocked;
    scene.logFile = logFile;
    scene.serverRunsAsUnit = platform::runsAsUserUnit("chronodex-server.service");
    return scene;
}

TroubleText recordingTroubleText(const TroubleScene& scene)
{
    const std::wstring repository = plainWide(scene.repository);
    const FolderCondition& stored = scene.repositoryCondition;
    // The repository is checked first: while it is missing, full or read-only, nothing is said
    // about the working copy.
    if (!stored.present)
        return {L"The repository " + repository + L" is not there.",
                L"Connect the disk that holds it, or put the folder back" + RECORDING_GOES_ON};
    if (stored.diskFull)
        return {L"The disk that holds the repository " + repository + L" is full.", L"Free space on it" + RECORDING_GOES_ON};
    if (!stored.writable)
        return {L"The repository " + repository + L" cannot be written.",
                L"Give yourself write access to it, or mount its disk for writing" + RECORDING_GOES_ON};
    // Where a rebuild failed for lack of space, the needed size is given rounded up to whole MB:
    // 1,500,000 bytes gives (1,500,000 + 1,048,575) >> 20 = 2 MB.
    const FolderCondition& copy = scene.workingCopyCondition;
    // The failed rebuild has given back what it took: the disk may not look full now.
    if (scene.rebuildSpaceNeeded)
        return {L"The disk that holds " + plainWide(scene.jobFolder) + L" is full: a new working copy of the folder "
                    + L"needs about " + std::to_wstring((*scene.rebuildSpaceNeeded + (1u << 20) - 1) >> 20)
                    + L" MB free there.",
                L"Free space on it" + RECORDING_GOES_ON};
    // The working copy's disk and write access count only where its ".svn" and "wc.db" are there.
    if (copy.present && copy.diskFull)
        return {L"The disk that holds " + plainWide(scene.jobFolder) + L" is full.", L"Free space on it" + RECORDING_GOES_ON};
    if (copy.present && !copy.writable)
        return {L"Its working copy " + svnFolderOf(scene.jobFolder) + L" cannot be written.",
                L"Give yourself write access to it" + RECORDING_GOES_ON};
    // Chronodex has already tried a new working copy by then.
    if (scene.workingCopyLocked)
        return {L"Its working copy " + svnFolderOf(scene.jobFolder) + L" cannot be cleaned up or rebuilt.",
                L"Stop tracking the folder, then track it again: its history so far stays in the repository."
                    + troubleDetailsIn(scene.logFile)};
    // With no cause found, the text says only that the changes could not be written, and it names
    // the log file where one is given.
    return {L"Its changes cannot be written to the repository " + repository + L".",
            L"Chronodex tries again by itself." + troubleDetailsIn(scene.logFile)};
}

TroubleText repositoryOpenTroubleText(const TroubleScene& scene)
{
    // The last part of the remedy depends on how the server runs: as a user unit, it is restarted
    // with systemctl; otherwise, the start-system command that log-in runs is offered.
    const std::wstring repository = plainWide(scene.repository);
    // Only a command that runs here: without the unit, starting the system (as the log-in does)
    // opens the repository again.
    const std::wstring startAgain = scene.serverRunsAsUnit
        ? L", then log in again (or run \"systemctl --user restart chronodex-server\")."
        : L", then log in again (or run \"" + startSystemCommand() + L"\", which Chronodex runs at log-in).";
    const FolderCondition& stored = scene.repositoryCondition;
    if (!stored.present)
        return {L"The repository " + repository + L" is not there.",
                L"Connect the disk that holds it, or put the folder back" + startAgain};
    if (stored.diskFull)
        return {L"The disk that holds the repository " + repository + L" is full.", L"Free space on it" + startAgain};
    if (!stored.writable)
        return {L"The repository " + repository + L" cannot be written.",
                L"Give yourself write access to it, or mount its disk for writing" + startAgain};
    // Unlike the recording text, this one looks at no working copy condition.
    return {L"The repository " + repository + L" cannot be opened.",
            L"Check that it is a Chronodex repository" + startAgain + troubleDetailsIn(scene.logFile)};
}

} // namespace hubworks
