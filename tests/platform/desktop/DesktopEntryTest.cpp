/*
 * Checks the writing of desktop entry files. desktopExecValue turns a command list into an Exec
 * value, writeDesktopEntry writes a file that desktop-file-validate must accept, and
 * desktopEntryText throws DesktopEntryError for entries no file can carry. One test launches the
 * written entry with gio and has a shell script record the arguments it receives, to show the
 * quoting survives the launcher.
 */
#include "platform/desktop/DesktopEntry.h"

#include "RunProgram.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

namespace {

// A program that writes each of its arguments on a line of its own, in brackets, into `record`.
void writeRecordingProgram(const fs::path& program, const fs::path& record)
{
    // The script writes to a .part file and then renames it, so the test, which waits for the
    // record to exist, never reads it half written.
    TestEnvironment::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                                            + record.string() + ".part'\nmv '" + record.string() + ".part' '"
                                            + record.string() + "'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
}

std::string validationOf(const fs::path& file)
{
    const auto result = chxtest::runProgram({"desktop-file-validate", file.string()});
    // Empty text means validation passed; otherwise the exit code is put in front so a failing
    // expectation shows it.
    return result.exitCode == 0 ? result.output : "exit " + std::to_string(result.exitCode) + ": " + result.output;
}

// Arguments with every character the launcher's quoting treats specially.
const std::vector<std::string> hostileArguments = {
    "plain", "two words", "a\"quote", "it's", "back\\slash", "dollar$HOME", "back`tick`", "100%", "%f",
    "%%u", "semi;colon", "star*?", "#hash", "(paren)", "~tilde", "<in>|&", "", "tab\there",
};

} // namespace

TEST(DesktopEntry, ExecQuotesReservedCharactersAndDoublesPercent)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"/usr/bin/lookglass"}, "/usr/bin/lookglass"},
        {{"/opt/my apps/lookglass", "-x"}, R"("/opt/my apps/lookglass" -x)"},
        {{"/opt/100%/lookglass"}, "/opt/100%%/lookglass"},
        {{"/opt/a b%/lookglass"}, R"("/opt/a b%%/lookglass")"},
        {{"prog", "$HOME"}, R"(prog "\\$HOME")"},
        {{"prog", "a\\b"}, R"(prog "a\\\\b")"},
        {{"prog", "say \"hi\""}, R"(prog "say \\"hi\\"")"},
        {{"prog", "`id`"}, R"(prog "\\`id\\`")"},
        {{"prog", ""}, R"(prog "")"},
        {{"prog", "line\nbreak"}, R"(prog "line\nbreak")"},
    };
    for (const auto& [command, expected] : cases)
        EXPECT_EQ(platform::desktopExecValue(command), expected) << command.back();
}

TEST(DesktopEntry, IsValidWithASpaceAndPercentInThePaths)
{
    TestEnvironment env;
    const fs::path folder = env.root() / "Programs 100% done" / "bin";
    platform::DesktopEntry entry;
    entry.name = "Chronodex";
    // Holds a backslash and a line break, which the written file must escape for validation to
    // pass.
    entry.comment = "History of \\ my folders\non every change";
    entry.command = {(folder / "lookglass").string()};
    entry.command.insert(entry.command.end(), hostileArguments.begin(), hostileArguments.end());
    entry.icon = (folder / "icon 1%.png").string();
    entry.terminal = true;
    const fs::path file = env.dataHome() / "applications" / "Chronodex.desktop";
    platform::writeDesktopEntry(entry, file);
    EXPECT_EQ(validationOf(file), "");
}

// The launcher of the desktop hands the program exactly the arguments given, whatever they hold.
TEST(DesktopEntry, TheLauncherPassesTheArgumentsUnchanged)
{
    TestEnvironment env;
    // The folder name itself holds quotes, $, backquotes, a backslash and an apostrophe, so the
    // program path needs the same care as the arguments.
    const fs::path folder = env.root() / "my \"programs\" $HOME `x` \\ 'q'";
    const fs::path record = env.root() / "arguments";
    writeRecordingProgram(folder / "lookglass", record);
    platform::DesktopEntry entry;
    entry.name = "Chronodex";
    entry.command = {(folder / "lookglass").string()};
    entry.command.insert(entry.command.end(), hostileArguments.begin(), hostileArguments.end());
    const fs::path file = env.root() / "Chronodex.desktop";
    platform::writeDesktopEntry(entry, file);
    ASSERT_EQ(validationOf(file), "");

    chxtest::runProgramOrThrow({"gio", "launch", file.string()});
    // The record appears only once the script has run and renamed it; 60 seconds leave room for a
    // slow launcher.
    ASSERT_TRUE(chxtest::waitFor([&] { return fs::exists(record); }, std::chrono::seconds(60)));
    std::string expected;
    for (const auto& argument : hostileArguments)
        expected += "[" + argument + "]\n";
    EXPECT_EQ(TestEnvironment::readFile(record), expected);
}

TEST(DesktopEntry, RefusesWhatNoEntryCanCarry)
{
    // Fields are name, comment, command, icon and terminal; refused are an empty name, no command,
    // an empty or relative program path, a path with invalid UTF-8 and a name cut inside a UTF-8
    // sequence.
    const std::vector<platform::DesktopEntry> cases = {
        {"", "", {"/bin/true"}, "", false},
        {"Chronodex", "", {}, "", false},
        {"Chronodex", "", {""}, "", false},
        {"Chronodex", "", {"bin/true"}, "", false},
        {"Chronodex", "", {"/opt/\xff/lookglass"}, "", false},
        {"Chrono\xc3", "", {"/bin/true"}, "", false},
    };
    for (const auto& entry : cases)
        EXPECT_THROW(platform::desktopEntryText(entry), platform::DesktopEntryError) << entry.name;
}
