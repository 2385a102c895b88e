// chronodex-setup: installs Chronodex for the current user from what `cmake --install` placed,
// running the setup actions as an installation does, and removes it again.
// Usage: chronodex-setup install [--repository=<folder>]
//        chronodex-setup uninstall [--keep-data | --delete-data]
//        chronodex-setup configure [--repository=<folder>]   (the configuration file only)
#include "rigging/TerminalUserInterface.h"
#include "rigging/setup/CommandLine.h"
#include "rigging/setup/InstallCommand.h"
#include "rigging/setup/UninstallCommand.h"

#include <clocale>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace {

// The short form, printed to the stream the caller picks; main uses it on standard error after a
// command-line error.
void printUsage(std::FILE* stream)
{
    std::fprintf(stream, "Usage: chronodex-setup install [--repository=<folder>]\n"
                         "       chronodex-setup uninstall [--keep-data | --delete-data]\n"
                         "       chronodex-setup configure [--repository=<folder>]\n");
}

// `--help`: every command and option, on standard output.
void printHelp()
{
    std::printf(
        "Usage: chronodex-setup <command> [options]\n"
        "Sets Chronodex up for the user running it, from what `cmake --install` placed, and removes it again.\n"
        "\n"
        "Commands:\n"
        "  install [--repository=<folder>]\n"
        "      Registers the programs, copies the desktop files and runs the setup actions: configuration\n"
        "      file, repository, the tracked folder \"My Tracked Folder\" on the desktop, shortcuts,\n"
        "      services and the start of the system. Running it again repairs what is missing.\n"
        "      --repository=<folder>  where a new repository goes (default\n"
        "                             ~/.local/share/Chronodex/repository); the repository the\n"
        "                             configuration names is kept when it is there;\n"
        "                             \"--repository <folder>\" reads the same\n"
        "  uninstall [--keep-data | --delete-data]\n"
        "      Quits the programs and removes the services, registrations, shortcuts and the\n"
        "      file-manager extension for this user. Without an option it asks what to do with the history.\n"
        "      --keep-data    keeps the configuration and the repository (install again and all is as it was)\n"
        "      --delete-data  deletes the repository Chronodex created, the working copies (\".svn\") of\n"
        "                     the repository in the tracked folders and ~/.local/share/Chronodex; the\n"
        "                     tracked folders with the files in them, a repository the user made, the\n"
        "                     settings in ~/.config/Quarnel and ~/.subversion stay; both lists are\n"
        "                     shown before anything is deleted\n"
        "  configure [--repository=<folder>]\n"
        "      Only the configuration file, as the installation makes it.\n"
        "\n"
        "Options:\n"
        "  -h, --help  shows this text\n");
}

// Each command builds its own terminal interface for the length of the run. Install and uninstall
// also get the layout that InstallLayout::ofThisProgram gives.
int install(const rigging::setup::InstallOptions& options)
{
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runInstall(rigging::setup::InstallLayout::ofThisProgram(), options, terminal);
}

// Configure gets no layout, because it writes only the configuration file.
int configure(const rigging::setup::InstallOptions& options)
{
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runConfigure(options, terminal);
}

// Without a flag the removal asks in the terminal what to do with the history, keeping it
// unless told otherwise.
int uninstall(const rigging::setup::UninstallOptions& options)
{
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runUninstall(rigging::setup::InstallLayout::ofThisProgram(), options, terminal);
}

// Configure takes the install options, since both commands read the same --repository option.
int run(const rigging::setup::CommandLine& line)
{
    switch (line.command) {
    case rigging::setup::Command::Help:
        printHelp();
        return 0;
    case rigging::setup::Command::Install:
        return install(line.install);
    case rigging::setup::Command::Uninstall:
        return uninstall(line.uninstall);
    case rigging::setup::Command::Configure:
        return configure(line.install);
    }
    // Reached only when the command holds a value outside the enumerators; it gives the same exit
    // code as a usage error.
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // Takes the locale from the user's environment instead of the default "C" locale, so the C
    // library's conversions and output follow the user's settings.
    std::setlocale(LC_ALL, "");
    // Skipping argv[0] drops the program's name, so a bare "chronodex-setup" gives an empty
    // argument list.
    const auto line = rigging::setup::readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // readCommandLine returns either an error or a parsed line, so on a bad line nothing runs and
    // the exit code is 2.
    if (const auto* error = std::get_if<rigging::setup::CommandLineError>(&line)) {
        // What was wrong first, as common command-line tools do, then how it is used.
        std::fprintf(stderr, "chronodex-setup: %s\n", error->what.c_str());
        printUsage(stderr);
        return 2;
    }
    // A failure thrown by a command gives exit code 1, which keeps it apart from the usage code 2.
    // Exceptions that do not derive from std::exception are not caught here.
    try {
        return run(std::get<rigging::setup::CommandLine>(line));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chronodex-setup: %s\n", error.what());
        return 1;
    }
}
