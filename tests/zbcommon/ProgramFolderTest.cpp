/*
 * Checks how the program finds its own folder, its sibling programs and its data files, and how a
 * version note embedded in a program file is read. The folder tests start the probe as a child
 * process by its bare name through PATH, from an unrelated current folder. They capture its
 * standard output in a file and compare the printed lines with paths built here. The version tests
 * call FileUtil directly on a fixture, on copies and on files that carry no note. runByBareName is
 * the only way to start the child, and it writes into the root of the TestEnvironment it is given.
 */
#include "zbcommon/FileUtil.h"
#include "zbcommon/PathUtil.h"

#include "platform/base/TextEncoding.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

extern char** environ;

namespace {

// Converts the narrow path string from UTF-8 into the wide form that PathUtil and FileUtil results
// are compared with.
std::wstring wideFolderPath(const fs::path& path) { return platform::fromUtf8(path.string()); }

// Starts the program `name` in `folder` by its bare name, found through PATH, from another
// current folder, and returns what it printed.
std::string runByBareName(TestEnvironment& env, const fs::path& folder, const std::string& name)
{
    // The child runs in this folder and not in the program's own, so a result that came from the
    // current folder instead of the program's location would print a wrong path.
    const fs::path workFolder = env.root() / "elsewhere";
    fs::create_directories(workFolder);
    const fs::path output = workFolder / "output.txt";
    // The child gets only these two variables, and PATH names only the program's folder, so the
    // bare name can be found there and nowhere else.
    const std::string path = "PATH=" + folder.string();
    const std::string home = "HOME=" + workFolder.string();
    std::vector<char*> environment = {const_cast<char*>(path.c_str()), const_cast<char*>(home.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to output.txt, truncated on every start, so a second run in
    // the same test reads only its own printout.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child changes into workFolder before the program starts, so its current folder is never
    // the program's folder.
    posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    std::vector<char*> arguments = {const_cast<char*>(name.c_str()), nullptr};
    pid_t child = -1;
    // posix_spawnp looks the bare name up in the PATH of the calling process.
    env.setVariable("PATH", folder.string());
    const int result = ::posix_spawnp(&child, name.c_str(), &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // This text never matches an expected printout, so a failed start shows up as a readable
    // mismatch.
    if (result != 0)
        return "spawn failed";
    int status = 0;
    ::waitpid(child, &status, 0);
    return TestEnvironment::readFile(output);
}

} // namespace

TEST(ProgramFolder, ProgramStartedByItsBareNameFindsItsFolderAndSiblings)
{
    TestEnvironment env;
    const fs::path probe = CHX_PROGRAM_FOLDER_PROBE;
    const fs::path folder = probe.parent_path();
    const std::string printed = runByBareName(env, folder, probe.filename().string());
    // The four lines follow the probe's printf order: folder, tray program, user guide beside the
    // program (the build tree has no share folder), then the found flag and the version; for
    // project version 2.1.37 the last line reads "1 2.1.37".
    const std::string expected = folder.string() + "\n" + (folder / "signalbox").string() + "\n"
                                 + (folder / "UserGuide.html").string() + "\n" + "1 "
                                 + std::to_string(CHX_PROJECT_VERSION_MAJOR) + "."
                                 + std::to_string(CHX_PROJECT_VERSION_MINOR) + "."
                                 + std::to_string(CHX_PROJECT_VERSION_PATCH) + "\n";
    EXPECT_EQ(printed, expected);
}

// `cmake --install` puts the programs into <prefix>/bin and their data files into
// <prefix>/share/chronodex; the build tree keeps the data files beside the programs.
TEST(ProgramFolder, DataFilesAreFoundInTheInstallationsDataFolderElseBesideTheProgram)
{
    TestEnvironment env;
    // A fake install prefix: the copied probe lives in prefix/bin and the guide only in
    // prefix/share/chronodex.
    const fs::path programs = env.root() / "prefix/bin";
    const fs::path data = env.root() / "prefix/share/chronodex";
    fs::create_directories(programs);
    fs::copy_file(CHX_PROGRAM_FOLDER_PROBE, programs / "program_folder_probe");
    TestEnvironment::writeFile(data / "UserGuide.html", "<html></html>\n");
    // Starts the copied probe anew on each call and returns its third printed line, the user guide
    // path.
    const auto userGuideLine = [&] {
        std::istringstream printed(runByBareName(env, programs, "program_folder_probe"));
        std::string line;
        for (int i = 0; i < 3; ++i)
            std::getline(printed, line);
        return line;
    };

    EXPECT_EQ(userGuideLine(), (data / "UserGuide.html").string());
    // For a program folder prefix/bin, the data path resolves to
    // prefix/share/chronodex/UserGuide.html while that file exists.
    EXPECT_EQ(PathUtil::getDataFilePath(wideFolderPath(programs), L"UserGuide.html"),
              wideFolderPath(data / "UserGuide.html"));

    fs::remove(data / "UserGuide.html");
    // Without the installed file, the path beside the program is given even though no guide lies
    // there either.
    EXPECT_EQ(userGuideLine(), (programs / "UserGuide.html").string());
}

TEST(ProgramFolder, SiblingNamesAndPathsOfTheRunningProgram)
{
    EXPECT_EQ(PathUtil::getUserGuideFileName(), L"UserGuide.html");
    EXPECT_EQ(PathUtil::getTrayProgramFileName(), L"signalbox");
    EXPECT_EQ(PathUtil::getGuiProgramFileName(), L"lookglass");

    // On Linux /proc/self/exe links to the running test binary, so it gives the reference folder
    // without going through PathUtil.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(PathUtil::getProgramDirectory().toString(), wideFolderPath(self.parent_path()));
    // The GUI path is built beside the running program whether or not that file exists.
    EXPECT_EQ(PathUtil::getGuiProgramPath().toString(), wideFolderPath(self.parent_path() / "lookglass"));
}

TEST(FileVersion, ReadsTheEmbeddedNoteFromAnyPath)
{
    TestEnvironment env;
    int major = 0, minor = 0, build = 0;
    // The fixture carries the note 2.1.37.
    EXPECT_TRUE(FileUtil::getFileVersion(major, minor, build, wideFolderPath(CHX_VERSION_FIXTURE)));
    EXPECT_EQ(std::make_tuple(major, minor, build), std::make_tuple(2, 1, 37));

    // The same read also accepts a FileLocation instead of a wide string.
    EXPECT_TRUE(FileUtil::getFileVersion(major, minor, build, FileLocation(wideFolderPath(CHX_PROGRAM_FOLDER_PROBE))));
    EXPECT_EQ(std::make_tuple(major, minor, build),
              std::make_tuple(CHX_PROJECT_VERSION_MAJOR, CHX_PROJECT_VERSION_MINOR, CHX_PROJECT_VERSION_PATCH));

    // A copy elsewhere still carries it.
    fs::copy_file(CHX_PROGRAM_FOLDER_PROBE, env.root() / "copied");
    // Only the result is checked for the copy: the note travels inside the file and does not
    // depend on its path or name.
    EXPECT_TRUE(FileUtil::getFileVersion(major, minor, build, wideFolderPath(env.root() / "copied")));
}

TEST(FileVersion, FilesWithoutANoteGiveMinusOnes)
{
    TestEnvironment env;
    const std::string fixture = TestEnvironment::readFile(CHX_VERSION_FIXTURE);
    TestEnvironment::writeFile(env.root() / "text", "not a program");
    // The first 100 bytes of the fixture: a file cut short before its note is complete.
    TestEnvironment::writeFile(env.root() / "cut", fixture.substr(0, 100));
    TestEnvironment::writeFile(env.root() / "empty", "");
    // Covers a plain text file, a truncated file, an empty file, a missing path, a folder and a
    // real program without the note; each must give false and set all three numbers to -1, even
    // though they start at 0.
    const std::vector<fs::path> paths = {env.root() / "text", env.root() / "cut", env.root() / "empty",
                                         env.root() / "missing", env.root(), "/bin/sh"};
    for (const auto& path : paths) {
        int major = 0, minor = 0, build = 0;
        EXPECT_FALSE(FileUtil::getFileVersion(major, minor, build, wideFolderPath(path))) << path;
        EXPECT_EQ(std::make_tuple(major, minor, build), std::make_tuple(-1, -1, -1)) << path;
    }
}

TEST(FileVersion, GuiVersionIsReadBesideTheRunningProgram)
{
    // The tests run without the main window program beside them.
    int major = 0, minor = 0, build = 0;
    // If a GUI program lies beside the tests, the result would depend on that file, so the test is
    // skipped.
    if (fs::exists(PathUtil::getGuiProgramPath().toUTF8()))
        GTEST_SKIP() << "a main window program lies beside the tests";
    // getGuiVersion reads the file at getGuiProgramPath; when it is absent the result is false and
    // the numbers are set to -1.
    EXPECT_FALSE(FileUtil::getGuiVersion(major, minor, build));
    EXPECT_EQ(major, -1);
}
