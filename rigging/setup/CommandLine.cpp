/*
 * Parses the setup command's arguments into a CommandLine or a CommandLineError. The first
 * argument picks install, configure or uninstall. The rest go to that command's reader, which
 * fills in a copy of the line and returns it or the first error. A help option anywhere wins over
 * everything else and gives a default-constructed CommandLine.
 */
#include "rigging/setup/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace rigging::setup {
namespace {

bool isOption(const std::string& argument)
{
    // A lone "-" is no option, so it is reported as an unexpected argument.
    return argument.size() > 1 && argument.front() == '-';
}

CommandLineError unexpected(const std::string& argument, const std::string& command)
{
    if (isOption(argument))
        return {"unknown option '" + argument + "' for " + command};
    return {"unexpected argument '" + argument + "' after " + command};
}

constexpr const char* REPOSITORY_OPTION = "--repository";

// The folder of "--repository=<folder>" or of "--repository <folder>" (taking the next argument);
// none when it is missing.
std::optional<std::string> repositoryValue(const std::vector<std::string>& arguments, std::size_t& i)
{
    const std::string& argument = arguments[i];
    if (argument != REPOSITORY_OPTION) {
        // Reached only for arguments isRepositoryOption accepted, so this is the "--repository="
        // form, and skipping the option's length plus one drops the '='. "--repository=" leaves an
        // empty value and so answers none.
        std::string value = argument.substr(std::strlen(REPOSITORY_OPTION) + 1);
        return value.empty() ? std::nullopt : std::optional<std::string>(std::move(value));
    }
    // An empty next argument, or one that looks like an option, is not taken as the folder, so
    // "--repository --x" is an error rather than a folder named "--x".
    if (i + 1 >= arguments.size() || arguments[i + 1].empty() || isOption(arguments[i + 1]))
        return std::nullopt;
    // Advances the caller's index past the folder it uses, so the loop does not read that folder
    // again as an argument.
    return arguments[++i];
}

bool isRepositoryOption(const std::string& argument)
{
    // rfind at position 0 tests for a prefix.
    return argument == REPOSITORY_OPTION || argument.rfind(std::string(REPOSITORY_OPTION) + "=", 0) == 0;
}

std::variant<CommandLine, CommandLineError> readInstallOptions(CommandLine line, const std::vector<std::string>& arguments,
                                                               const std::string& command)
{
    // Index 0 is the command itself.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!isRepositoryOption(arguments[i]))
            return unexpected(arguments[i], command);
        // Checked before the value is read, so a second --repository is refused even when it has
        // no folder.
        if (line.install.repository)
            return CommandLineError{"option '--repository' given more than once"};
        std::optional<std::string> folder = repositoryValue(arguments, i);
        if (!folder)
            return CommandLineError{"option '--repository' needs a folder"};
        line.install.repository = std::move(*folder);
    }
    return line;
}

std::variant<CommandLine, CommandLineError> readUninstallOptions(CommandLine line,
                                                                 const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument != "--keep-data" && argument != "--delete-data")
            return unexpected(argument, "uninstall");
        const DataChoice choice = argument == "--keep-data" ? DataChoice::Keep : DataChoice::Delete;
        // Tested before the general check below, which would also match a repeat, so repeating an
        // option and mixing the two get different messages.
        if (line.uninstall.data == choice)
            return CommandLineError{"option '" + argument + "' given more than once"};
        if (line.uninstall.data)
            return CommandLineError{"--keep-data and --delete-data cannot be given together"};
        line.uninstall.data = choice;
    }
    return line;
}

} // namespace

std::variant<CommandLine, CommandLineError> readCommandLine(const std::vector<std::string>& arguments)
{
    // Scanned before anything else, so "install --bogus -h" still asks for help.
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& argument) { return argument == "--help" || argument == "-h"; }))
        return CommandLine{};
    if (arguments.empty())
        return CommandLineError{"no command given"};
    const std::string& command = arguments.front();
    CommandLine line;
    if (command == "install" || command == "configure") {
        line.command = command == "install" ? Command::Install : Command::Configure;
        return readInstallOptions(line, arguments, command);
    }
    if (command == "uninstall") {
        line.command = Command::Uninstall;
        return readUninstallOptions(line, arguments);
    }
    if (isOption(command))
        return CommandLineError{"unknown option '" + command + "'"};
    return CommandLineError{"unknown command '" + command + "'"};
}

} // namespace rigging::setup
