// `chronodex-setup` with arguments it cannot run: the real program says what was wrong in one
// line, then how it is used, exits 2 and touches nothing.
#include "RunProgram.h"
#include "TestEnvironment.h"

#include "rigging/setup/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <variant>
#include <string>
#include <vector>

namespace {

// One case: the arguments that follow the program path, and the first line the program must print,
// without the "chronodex-setup: " prefix that the test adds.
struct WrongArguments {
    const char* name; // of the case, as the test lists it
    std::vector<std::string> arguments;
    std::string firstLine;
};

// GoogleTest prints a parameter through this overload in test names and failure messages, so each
// failure shows the case name instead of a dump of the argument vector.
void PrintTo(const WrongArguments& wrong, std::ostream* stream)
{
    *stream << wrong.name;
}

// Each case gets a fresh TestEnvironment, whose data home the test checks for being empty after
// the run.
class CommandLineTest : public testing::TestWithParam<WrongArguments> {
protected:
    chxtest::TestEnvironment environment;
};

TEST_P(CommandLineTest, WrongArgumentsAreNamedBeforeTheUsage)
{
    // The program path comes first, then the case's arguments: MisspelledCommand runs
    // {CHX_SETUP_PROGRAM, "instal"}, and NoCommand runs the program alone.
    std::vector<std::string> command = {CHX_SETUP_PROGRAM};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    const chxtest::ProgramResult result = chxtest::runProgram(command);

    EXPECT_EQ(result.exitCode, 2);
    // If the output has no newline, find returns npos and substr keeps the whole output, so a
    // one-line output is still compared in full.
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "chronodex-setup: " + GetParam().firstLine);
    // The leading "\n" requires the usage to begin a line of its own after the error line.
    EXPECT_NE(result.output.find("\nUsage: chronodex-setup install"), std::string::npos) << result.output;
    // A refused command line must create nothing under the data home.
    EXPECT_TRUE(chxtest::TestEnvironment::pathsUnder(environment.dataHome()).empty());
}

// The last argument names each instance after its case, for example
// SetupCommand/CommandLineTest.WrongArgumentsAreNamedBeforeTheUsage/NoCommand. GoogleTest accepts
// only letters, digits and underscores in these names.
INSTANTIATE_TEST_SUITE_P(
    SetupCommand, CommandLineTest,
    testing::Values(
        WrongArguments{"NoCommand", {}, "no command given"},
        WrongArguments{"MisspelledCommand", {"instal"}, "unknown command 'instal'"},
        WrongArguments{"UnknownOptionAlone", {"--bogus"}, "unknown option '--bogus'"},
        WrongArguments{"UnknownOptionOfInstall", {"install", "--bogus"}, "unknown option '--bogus' for install"},
        WrongArguments{"StrayArgument", {"install", "/tmp/history"}, "unexpected argument '/tmp/history' after install"},
        WrongArguments{"RepositoryWithoutFolder", {"install", "--repository"}, "option '--repository' needs a folder"},
        WrongArguments{"RepositoryWithEmptyFolder", {"configure", "--repository", ""}, "option '--repository' needs a folder"},
        WrongArguments{"RepositoryWithNothingAfterTheEqualsSign", {"install", "--repository="}, "option '--repository' needs a folder"},
        WrongArguments{"RepositoryTwiceInBothForms", {"install", "--repository=a", "--repository", "b"},
                       "option '--repository' given more than once"},
        WrongArguments{"ValueForAFlag", {"uninstall", "--keep-data=yes"}, "unknown option '--keep-data=yes' for uninstall"},
        WrongArguments{"RepositoryFollowedByAnOption", {"install", "--repository", "--keep-data"}, "option '--repository' needs a folder"},
        WrongArguments{"RepositoryTwice", {"install", "--repository", "a", "--repository", "b"},
                       "option '--repository' given more than once"},
        WrongArguments{"RemovalOptionForInstall", {"install", "--delete-data"}, "unknown option '--delete-data' for install"},
        WrongArguments{"KeepThenDelete", {"uninstall", "--keep-data", "--delete-data"},
                       "--keep-data and --delete-data cannot be given together"},
        WrongArguments{"DeleteThenKeep", {"uninstall", "--delete-data", "--keep-data"},
                       "--keep-data and --delete-data cannot be given together"},
        WrongArguments{"DeleteTwice", {"uninstall", "--delete-data", "--delete-data"}, "option '--delete-data' given more than once"},
        WrongArguments{"RepositoryForUninstall", {"uninstall", "--repository", "/tmp/r"}, "unknown option '--repository' for uninstall"}),
    [](const testing::TestParamInfo<WrongArguments>& each) { return std::string(each.param.name); });

// "--help" takes precedence over the misspelled command: status 0, and the usage is printed
// instead of an error. rfind(…, 0) == 0 checks that the output starts with the usage line.
TEST(SetupCommandHelp, HelpWinsOverWrongArguments)
{
    chxtest::TestEnvironment environment;
    const chxtest::ProgramResult result = chxtest::runProgram({CHX_SETUP_PROGRAM, "instal", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.rfind("Usage: chronodex-setup <command> [options]", 0), 0u) << result.output;
}

// Both conventional forms of an option with a value read the same; the folder is taken as
// written, also one that begins with "-" or holds "=".
struct RepositoryForm {
    // Names the instance, as in CommandLineTest.
    const char* name;
    std::vector<std::string> arguments;
    std::string folder;
};

void PrintTo(const RepositoryForm& form, std::ostream* stream)
{
    *stream << form.name;
}

// No environment is needed: readCommandLine is called in this process and no program runs.
class RepositoryOptionTest : public testing::TestWithParam<RepositoryForm> {};

TEST_P(RepositoryOptionTest, TheFolderIsReadInEitherForm)
{
    // readCommandLine returns either a CommandLine or a CommandLineError. get_if yields null for
    // an error, and the assertion message then prints that error's text.
    const auto line = rigging::setup::readCommandLine(GetParam().arguments);
    const auto* read = std::get_if<rigging::setup::CommandLine>(&line);
    ASSERT_NE(read, nullptr) << std::get<rigging::setup::CommandLineError>(line).what;
    // The folder lands in install.repository for configure too, as the ForConfigure case shows.
    ASSERT_TRUE(read->install.repository.has_value());
    EXPECT_EQ(read->install.repository->string(), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    SetupCommand, RepositoryOptionTest,
    testing::Values(RepositoryForm{"Separate", {"install", "--repository", "/srv/history"}, "/srv/history"},
                    RepositoryForm{"WithEqualsSign", {"install", "--repository=/srv/history"}, "/srv/history"},
                    RepositoryForm{"ForConfigure", {"configure", "--repository=history"}, "history"},
                    RepositoryForm{"FolderHoldingEqualsSign", {"install", "--repository=/srv/a=b"}, "/srv/a=b"},
                    RepositoryForm{"FolderBeginningWithDash", {"install", "--repository=-old"}, "-old"}),
    [](const testing::TestParamInfo<RepositoryForm>& each) { return std::string(each.param.name); });

} // namespace
