// The README's main command (scripts/run) as a new user runs it, in a home of its own with no
// session bus and no display: after each everyday scenario the repository's newest revision of
// the tracked folder holds exactly what the folder holds, file by file.
#include "FolderComparison.h"
#include "ProcessState.h"
#include "RunProgram.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include "zbcommon/FilterCriteria.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;

// Starting two programs and recording a large tree on a loaded machine takes its time.
constexpr auto LIMIT = 120s;

// scripts/run in a process group of its own, its output in a file.
class MainCommand {
public:
    // `unset` names further variables the command does not get.
    MainCommand(const fs::path& folder, const fs::path& output, const std::vector<std::string>& unset = {})
        : output_(output)
    {
        std::vector<std::string> dropped{"DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", "WAYLAND_DISPLAY="};
        for (const std::string& name : unset)
            dropped.push_back(name + "=");
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (std::none_of(dropped.begin(), dropped.end(), [&](const std::string& name) { return text.rfind(name, 0) == 0; }))
                environment.push_back(text);
        }
        environment.push_back(std::string("CHX_BUILD_DIR=") + CHX_BUILD_TREE);
        std::vector<std::string> arguments{CHX_RUN_SCRIPT, folder.string()};
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error(std::string("cannot start the main command: ") + std::strerror(error));
    }
    // A test that failed midway stops it as the user would, so that it quits the programs and
    // its bus; only one that does not end is killed.
    ~MainCommand()
    {
        if (pid_ > 0 && !interrupt()) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    std::string output() const { return TestEnvironment::readFile(output_); }
    bool said(const std::string& text) const { return output().find(text) != std::string::npos; }

    // Ctrl+C, as the user stops it; answers whether it ended within the limit.
    bool interrupt()
    {
        if (pid_ <= 1)
            return true;
        ::kill(-pid_, SIGINT);
        int status = 0;
        const bool ended = chxtest::waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, LIMIT, 100ms);
        if (ended)
            pid_ = -1;
        return ended;
    }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (std::string& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    fs::path output_;
    pid_t pid_ = -1;
};

class MainCommandScenarioTest : public testing::Test {
protected:
    // Empty once the newest revision holds exactly what the folder holds.
    std::string differences()
    {
        return chxtest::differencesFromNewestRevision(repository, folder, environment.tempDir() / "exported");
    }
    bool waitUntilRecorded() { return chxtest::waitFor([&] { return differences().empty(); }, LIMIT, 500ms); }

    // The private bus the command started, and who serves a name on it.
    std::string busAddress(const MainCommand& command) const
    {
        const std::string output = command.output();
        const std::string said = "started a private one at ";
        const auto at = output.find(said);
        if (at == std::string::npos)
            return {};
        const auto start = at + said.size();
        return output.substr(start, output.find_first_of(" \n", start) - start);
    }
    pid_t processServing(const std::string& address, const std::string& name) const
    {
        const chxtest::ProgramResult answer =
            chxtest::runProgram({"busctl", "--address=" + address, "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", name});
        return answer.exitCode == 0 && answer.output.rfind("u ", 0) == 0 ? std::stoi(answer.output.substr(2)) : 0;
    }

    // Every printed revision "rN message path" carries the message the repository holds.
    void expectPrintedMessagesAreTheRevisionsOwn(const std::string& output)
    {
        std::istringstream lines(output);
        std::string line;
        int checked = 0;
        while (std::getline(lines, line)) {
            // "r12 1:modified /home/ann/docs/a.txt"
            const auto digitsEnd = line.find_first_not_of("0123456789", 1);
            const auto pathStart = line.find(" /");
            if (line.empty() || line[0] != 'r' || digitsEnd == 1 || digitsEnd == std::string::npos
                || line[digitsEnd] != ' ' || pathStart == std::string::npos || pathStart <= digitsEnd)
                continue;
            const std::string revision = line.substr(1, digitsEnd - 1);
            const std::string message = line.substr(digitsEnd + 1, pathStart - digitsEnd - 1);
            const std::string stored =
                chxtest::runProgramOrThrow({"svnlook", "log", "-r", revision, repository.string()});
            EXPECT_EQ(message + "\n", stored) << line;
            ++checked;
        }
        EXPECT_GT(checked, 5);
    }

    // The server's log, its UTF-16LE read as the ASCII the names here show in it.
    std::string readServerLog() const
    {
        const fs::path serverLog = environment.dataHome() / "Chronodex/CHX-Server.log";
        if (!fs::exists(serverLog))
            return {};
        return TestEnvironment::readFile(serverLog);
    }
    static std::size_t occurrences(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    TestEnvironment environment;
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path folder = environment.home() / "Documents";
};

TEST_F(MainCommandScenarioTest, TheRepositoryHoldsWhatTheFolderHoldsAfterEachScenario)
{
    // ERROR lines only, as a user who asks for them sets it.
    TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=1\n");
    TestEnvironment::writeFile(folder / "notes.txt", "first notes\n");
    MainCommand command(folder, environment.root() / "run-output.txt");
    ASSERT_TRUE(chxtest::waitFor([&] { return command.said("press Ctrl+C to stop"); }, LIMIT, 100ms))
        << command.output();
    EXPECT_TRUE(command.said("registered hubworks and watchpost as D-Bus services")) << command.output();
    const std::string address = busAddress(command);
    ASSERT_FALSE(address.empty()) << command.output();
    ASSERT_TRUE(chxtest::waitFor([&] { return processServing(address, "com.quarnel.Chronodex.Watchpost") != 0; },
                                 LIMIT, 100ms));
    EXPECT_TRUE(waitUntilRecorded()) << "tracking started\n" << differences();
    // The repository the first start creates is no fault.
    EXPECT_EQ(readServerLog().find("cannot be opened"), std::string::npos) << readServerLog();

    // Everyday edits.
    TestEnvironment::writeFile(folder / "notes.txt", "second notes\n");
    TestEnvironment::writeFile(folder / "letter.txt", "Dear Ann,\n");
    TestEnvironment::writeFile(folder / "letter.txt", "Dear Ann,\nthank you.\n");
    TestEnvironment::writeFile(folder / ".hidden-settings", "never recorded\n");
    EXPECT_TRUE(waitUntilRecorded()) << "everyday edits\n" << differences();

    // A safe save: the new version written beside the file, then renamed over it.
    TestEnvironment::writeFile(folder / ".letter.txt.swp", "Dear Ann,\nthank you so much.\n");
    fs::rename(folder / ".letter.txt.swp", folder / "letter.txt");
    TestEnvironment::writeFile(folder / "plan.txt.new", "the new plan\n");
    TestEnvironment::writeFile(folder / "plan.txt", "the old plan\n");
    fs::rename(folder / "plan.txt.new", folder / "plan.txt");
    EXPECT_TRUE(waitUntilRecorded()) << "safe save\n" << differences();

    // A tree copied in from elsewhere.
    const fs::path source = environment.root() / "elsewhere/photos";
    for (int i = 0; i < 40; ++i)
        TestEnvironment::writeFile(source / ("album" + std::to_string(i % 4)) / ("day" + std::to_string(i % 3))
                                       / ("photo" + std::to_string(i) + ".txt"),
                                   "photo " + std::to_string(i) + "\n");
    fs::copy(source, folder / "photos", fs::copy_options::recursive);
    EXPECT_TRUE(waitUntilRecorded()) << "tree copied in\n" << differences();

    // The tree's folder renamed.
    fs::rename(folder / "photos", folder / "holiday photos");
    EXPECT_TRUE(waitUntilRecorded()) << "folder renamed\n" << differences();

    // Deletions of files and of a folder.
    fs::remove(folder / "notes.txt");
    fs::remove(folder / "holiday photos/album1/day0/photo9.txt");
    fs::remove_all(folder / "holiday photos/album2");
    EXPECT_TRUE(waitUntilRecorded()) << "deletions\n" << differences();

    // A file whose name the repository cannot store, beside ordinary changes: those are
    // recorded, the other is named in an ERROR line.
    TestEnvironment::writeFile(folder / "bad\x01name.txt", "cannot be stored\n");
    TestEnvironment::writeFile(folder / "beside.txt", "recorded all the same\n");
    EXPECT_TRUE(waitUntilRecorded()) << "unstorable name\n" << differences();
    // The line may follow the recording of the file beside it: wait for it.
    const std::string badName = (folder / "bad\\x01name.txt").string();
    std::string text;
    EXPECT_TRUE(chxtest::waitFor(
        [&] {
            text = readServerLog();
            return text.find(badName) != std::string::npos;
        },
        LIMIT, 100ms))
        << text;
    EXPECT_NE(text.find("ERROR"), std::string::npos);

    // A file named in Latin-1 on an old disk, beside ordinary changes: those are recorded, and
    // every later catch-up still records (the one after Watchpost's restart below).
    TestEnvironment::writeFile(folder / "caf\xe9.txt", "legacy name\n");
    TestEnvironment::writeFile(folder / "beside-legacy.txt", "recorded all the same\n");
    EXPECT_TRUE(waitUntilRecorded()) << "legacy name\n" << differences();

    // A file replaced by a folder of the same name.
    fs::remove(folder / "plan.txt");
    TestEnvironment::writeFile(folder / "plan.txt/steps.txt", "first step\n");
    EXPECT_TRUE(waitUntilRecorded()) << "file replaced by a folder\n" << differences();

    // A folder moved out, changed and moved back within a moment, as a script that rebuilds a
    // folder does; renamed there and back; rebuilt beside itself and renamed over itself.
    TestEnvironment::writeFile(folder / "Dir/keep.txt", "k\n");
    TestEnvironment::writeFile(folder / "Dir/other.txt", "o\n");
    EXPECT_TRUE(waitUntilRecorded()) << "folder made\n" << differences();
    const fs::path outside = environment.root() / "Dir-out";
    fs::rename(folder / "Dir", outside);
    fs::remove(outside / "keep.txt");
    fs::rename(outside, folder / "Dir");
    EXPECT_TRUE(waitUntilRecorded()) << "folder moved out, changed and moved back\n" << differences();
    fs::rename(folder / "Dir", folder / "Dir2");
    fs::remove(folder / "Dir2/other.txt");
    TestEnvironment::writeFile(folder / "Dir2/new.txt", "n\n");
    fs::rename(folder / "Dir2", folder / "Dir");
    EXPECT_TRUE(waitUntilRecorded()) << "folder renamed there and back\n" << differences();
    TestEnvironment::writeFile(folder / "Dir.new/built.txt", "b\n");
    fs::remove_all(folder / "Dir");
    fs::rename(folder / "Dir.new", folder / "Dir");
    EXPECT_TRUE(waitUntilRecorded()) << "folder rebuilt and renamed over itself\n" << differences();

    // Names that merely contain ".svn" are the user's: each step is recorded.
    TestEnvironment::writeFile(folder / "notes.svn.txt", "one\n");
    EXPECT_TRUE(waitUntilRecorded()) << "a name containing .svn\n" << differences();
    TestEnvironment::writeFile(folder / "notes.svn.txt", "one\ntwo\n");
    EXPECT_TRUE(waitUntilRecorded()) << "a name containing .svn, changed\n" << differences();
    TestEnvironment::writeFile(folder / "backup.svnbak/x.txt", "x\n");
    EXPECT_TRUE(waitUntilRecorded()) << "a folder whose name contains .svn\n" << differences();

    // Watchpost killed: started again, and what changed meanwhile is recorded.
    const pid_t killed = processServing(address, "com.quarnel.Chronodex.Watchpost");
    ASSERT_NE(killed, 0);
    ASSERT_TRUE(chxtest::signalProcess(killed, SIGKILL));
    TestEnvironment::writeFile(folder / "while-down.txt", "made while Watchpost was gone\n");
    TestEnvironment::writeFile(folder / "letter.txt", "Dear Ann,\nthanks again.\n");
    fs::remove(folder / "beside.txt");
    ASSERT_TRUE(chxtest::waitFor(
        [&] {
            const pid_t serving = processServing(address, "com.quarnel.Chronodex.Watchpost");
            return serving != 0 && serving != killed;
        },
        LIMIT, 100ms));
    EXPECT_TRUE(waitUntilRecorded()) << "Watchpost killed\n" << differences();
    TestEnvironment::writeFile(folder / "after.txt", "reported by the new Watchpost\n");
    EXPECT_TRUE(waitUntilRecorded()) << "after the restart\n" << differences();
    const std::string legacyName = (folder / "caf\\xe9.txt").string();
    text = readServerLog();
    EXPECT_EQ(occurrences(text, legacyName), 1u) << text;

    // The printer runs every half second: let it catch up before stopping.
    const std::string youngest = chxtest::runProgramOrThrow({"svnlook", "youngest", repository.string()});
    const std::string lastLine = "r" + youngest.substr(0, youngest.size() - 1) + " ";
    EXPECT_TRUE(chxtest::waitFor([&] { return command.said(lastLine); }, LIMIT, 100ms)) << command.output();
    const pid_t hubworks = processServing(address, "com.quarnel.Chronodex.Hubworks");
    const pid_t watchpost = processServing(address, "com.quarnel.Chronodex.Watchpost");
    ASSERT_TRUE(command.interrupt());
    expectPrintedMessagesAreTheRevisionsOwn(command.output());
    EXPECT_TRUE(chxtest::waitFor([&] { return !chxtest::processRuns(hubworks) && !chxtest::processRuns(watchpost); },
                                 LIMIT, 100ms));

    // The whole system restarted, with changes made while it was stopped.
    TestEnvironment::writeFile(folder / "while-stopped.txt", "made while nothing ran\n");
    TestEnvironment::writeFile(folder / "letter.txt", "Dear Ann,\nwritten while stopped.\n");
    fs::remove(folder / "after.txt");
    MainCommand again(folder, environment.root() / "run-again-output.txt");
    ASSERT_TRUE(chxtest::waitFor([&] { return again.said("press Ctrl+C to stop"); }, LIMIT, 100ms)) << again.output();
    EXPECT_TRUE(waitUntilRecorded()) << "system restarted\n" << differences();
    ASSERT_TRUE(again.interrupt());
}

// A first run in a home that is not the account's (HOME changed, no XDG_DATA_HOME): the private
// bus finds the programs where they register, the configuration is the installation's (a folder
// added later tracks its subfolders, "New*" and "Neu*" excluded), and after the repository moved
// the revisions recorded there are printed.
TEST_F(MainCommandScenarioTest, TheFirstRunConfiguresAsTheInstallationAndFollowsAMovedRepository)
{
    const fs::path dataHome = environment.home() / ".local/share";
    repository = dataHome / "Chronodex/repository";
    TestEnvironment::writeFile(folder / "notes.txt", "first notes\n");
    MainCommand command(folder, environment.root() / "run-output.txt", {"XDG_DATA_HOME"});
    ASSERT_TRUE(chxtest::waitFor([&] { return command.said("press Ctrl+C to stop") || command.said("run: stopping"); },
                                 LIMIT, 100ms));
    ASSERT_TRUE(command.said("press Ctrl+C to stop")) << command.output();

    ZBConfiguration configuration;
    ASSERT_TRUE(configuration.load(StringUtil::convertFromUTF8((dataHome / "Chronodex/zb.xml").string())));
    const FilterList& defaults = configuration.getDefaultOptions().getFilterList();
    EXPECT_TRUE(defaults.isTrackRecursively());
    ASSERT_EQ(defaults.getFilterCount(), 2);
    EXPECT_EQ(defaults.getFilter(0)->getPattern(), L"New*");
    EXPECT_EQ(defaults.getFilter(1)->getPattern(), L"Neu*");
    EXPECT_EQ(configuration.getRepositoryPath(), StringUtil::convertFromUTF8(repository.string()));

    const std::string address = busAddress(command);
    const fs::path moved = environment.root() / "moved repository";
    const chxtest::ProgramResult move = chxtest::runProgram(
        {"busctl", "--address=" + address, "--timeout=600", "call", "com.quarnel.Chronodex.Hubworks",
         "/com/quarnel/Chronodex/ComHubworks", "com.quarnel.Chronodex.IComHubworks", "migrateRepository", "s",
         moved.string()});
    ASSERT_EQ(move.exitCode, 0) << move.output;
    EXPECT_TRUE(chxtest::waitFor([&] { return command.said("run: the repository is now " + moved.string()); }, LIMIT, 100ms))
        << command.output();
    TestEnvironment::writeFile(folder / "after the move.txt", "recorded in the moved repository\n");
    repository = moved;
    ASSERT_TRUE(waitUntilRecorded()) << differences();
    const std::string youngest = chxtest::runProgramOrThrow({"svnlook", "youngest", moved.string()});
    EXPECT_TRUE(chxtest::waitFor([&] { return command.said("r" + youngest.substr(0, youngest.size() - 1) + " "); }, LIMIT, 100ms))
        << command.output();
    EXPECT_TRUE(command.interrupt());
}

} // namespace
