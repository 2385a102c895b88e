// What the user reads when a recording fails: the cause as the disk shows it, the repository as a
// plain path, and what to do first, whatever the library said.
#include "hubworks/RecordingTroubleText.h"

#include "TestEnvironment.h"

#include "platform/base/UserUnitFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using hubworks::FolderCondition;
using hubworks::TroubleScene;

TEST(RecordingTroubleTextTest, EachCauseIsToldWithWhatToDoFirst)
{
    // A default-constructed FolderCondition is the no-trouble case: every row that sets it on both
    // sides and is not locked falls through to the last, catch-all text.
    const FolderCondition fine;
    const FolderCondition missing{false, true, false};
    const FolderCondition full{true, true, true};
    const FolderCondition readOnly{true, false, false};
    struct Case {
        const char* name;
        FolderCondition repository;
        FolderCondition workingCopy;
        bool locked;
        std::wstring problem;
        std::wstring remedy;
    };
    // Each remedy for a cause the user can clear ends with this suffix. The locked and catch-all
    // cases do not; they point to the log file instead.
    const std::wstring goesOn = L"; recording then goes on by itself.";
    // The rows fix which cause is told when the two conditions and the lock are set one at a time.
    // A repository's trouble names the repository path. Trouble on the folder's side names the job
    // folder. Working-copy trouble names the job folder with "/.svn" appended, so "/home/…/my
    // docs" is told as "/home/…/my docs/.svn".
    const Case cases[] = {
        {"repository not there", missing, fine, false, L"The repository /media/usb/my history is not there.",
         L"Connect the disk that holds it, or put the folder back" + goesOn},
        {"repository disk full", full, fine, false, L"The disk that holds the repository /media/usb/my history is full.",
         L"Free space on it" + goesOn},
        {"repository read-only", readOnly, fine, false, L"The repository /media/usb/my history cannot be written.",
         L"Give yourself write access to it, or mount its disk for writing" + goesOn},
        {"folder's disk full", fine, full, false, L"The disk that holds /home/ann/my docs is full.",
         L"Free space on it" + goesOn},
        {"working copy read-only", fine, readOnly, false, L"Its working copy /home/ann/my docs/.svn cannot be written.",
         L"Give yourself write access to it" + goesOn},
        {"working copy locked", fine, fine, true,
         L"Its working copy /home/ann/my docs/.svn cannot be cleaned up or rebuilt.",
         L"Stop tracking the folder, then track it again: its history so far stays in the repository. The reason "
         L"is in /home/ann/CHX-Server.log."},
        {"anything else", fine, fine, false, L"Its changes cannot be written to the repository /media/usb/my history.",
         L"Chronodex tries again by itself. The reason is in /home/ann/CHX-Server.log."},
    };
    // Each row gets a fresh scene, so no condition carries over from the row before. Only the
    // fields the row varies differ between scenes.
    for (const Case& c : cases) {
        TroubleScene scene;
        scene.repository = "/media/usb/my history";
        scene.repositoryCondition = c.repository;
        scene.jobFolder = "/home/ann/my docs";
        scene.workingCopyCondition = c.workingCopy;
        scene.workingCopyLocked = c.locked;
        scene.logFile = L"/home/ann/CHX-Server.log";
        const hubworks::TroubleText told = hubworks::recordingTroubleText(scene);
        // Streaming the row name labels a failing expectation with the case it came from.
        EXPECT_EQ(told.problem, c.problem) << c.name;
        EXPECT_EQ(told.remedy, c.remedy) << c.name;
    }
}

// A repository the server cannot open at its start is opened again when the system starts on it:
// the text names a command that does so on this system, the unit's restart only where the server
// runs as the systemd user unit.
TEST(RecordingTroubleTextTest, TheWayToStartAgainIsOneThatWorksWhereTheServerRuns)
{
    // The environment gives a private root where the fake cgroup file is written for each case.
    TestEnvironment environment;
    struct Case {
        const char* cgroup;
        std::wstring remedy;
    };
    const std::wstring atLogIn =
        L", then log in again (or run \"dbus-send --session --print-reply --dest=com.quarnel.Chronodex.Signalbox "
        L"/com/quarnel/Chronodex/ComTray com.quarnel.Chronodex.IComTray.delegateStartSystem\", which Chronodex runs "
        L"at log-in).";
    // Only the first row lists the server's own unit as its last cgroup component. A session
    // scope, a different unit, and a unit whose name merely ends in the same text all count as not
    // running as the unit, and get the log-in remedy.
    const Case cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/chronodex-server.service\n",
         L"Connect the disk that holds it, or put the folder back, then log in again (or run \"systemctl --user "
         L"restart chronodex-server\")."},
        {"0::/user.slice/user-1000.slice/session-3.scope\n",
         L"Connect the disk that holds it, or put the folder back" + atLogIn},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/dbus.service\n",
         L"Connect the disk that holds it, or put the folder back" + atLogIn},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/old-chronodex-server.service\n",
         L"Connect the disk that holds it, or put the folder back" + atLogIn},
    };
    for (const Case& c : cases) {
        // The same file is overwritten for each row, so runsAsUserUnit reads only that row's text.
        const fs::path cgroup = environment.root() / "cgroup";
        TestEnvironment::writeFile(cgroup, c.cgroup);
        TroubleScene scene;
        scene.repository = "/media/usb/my history";
        // Given the expected text, these flags stand for a repository that is not there.
        scene.repositoryCondition = FolderCondition{false, true, false};
        // The cgroup path is passed in, so the check reads the test's file rather than the running
        // process's own.
        scene.serverRunsAsUnit = platform::runsAsUserUnit("chronodex-server.service", cgroup);
        EXPECT_EQ(hubworks::repositoryOpenTroubleText(scene).remedy, c.remedy) << c.cgroup;
    }
}

TEST(RecordingTroubleTextTest, TheConditionIsFoundOnTheDisk)
{
    TestEnvironment environment;
    const fs::path repository = environment.root() / "repository";
    fs::create_directories(repository);
    // The folder itself exists, but without the named marker file it does not count as present.
    EXPECT_FALSE(FolderCondition::of(repository.string(), "format").present) << "a folder without its marker";
    TestEnvironment::writeFile(repository / "format", "5\n");
    const FolderCondition there = FolderCondition::of(repository.string(), "format");
    EXPECT_TRUE(there.present);
    EXPECT_TRUE(there.writable);
    EXPECT_FALSE(there.diskFull);
    // A path that does not exist at all is also not present. No exception is expected.
    EXPECT_FALSE(FolderCondition::of((environment.root() / "unplugged").string(), "format").present);
}

} // namespace
