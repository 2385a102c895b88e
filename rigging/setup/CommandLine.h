#pragma once

#include "rigging/setup/InstallCommand.h"
#include "rigging/setup/UninstallCommand.h"

#include <string>
#include <variant>
#include <vector>

// What `chronodex-setup` was asked to do, read from its arguments.
namespace rigging::setup {

enum class Command { Help, Install, Uninstall, Configure };

struct CommandLine {
    Command command = Command::Help;
    InstallOptions install;     // install and configure
    UninstallOptions uninstall; // uninstall
};

// Why the arguments cannot be run, in one line for the user ("unknown command 'instal'").
struct CommandLineError {
    std::string what;
};

// Reads the arguments after the program's name. "--help" or "-h" anywhere asks for help.
std::variant<CommandLine, CommandLineError> readCommandLine(const std::vector<std::string>& arguments);

} // namespace rigging::setup
