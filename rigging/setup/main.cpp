// chronodex-setup: installs Chronodex for the current user from what `cmake --install` placed,
// running the setup actions as an installation does, and removes it again.
// Usage: chronodex-setup install [--repository <folder>]
//        chronodex-setup uninstall [--keep-data | --delete-data]
//        chronodex-setup configure [--repository <folder>]   (the configuration file only)
#include "rigging/TerminalUserInterface.h"
#include "rigging/setup/InstallCommand.h"
#include "rigging/setup/UninstallCommand.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

void printUsage(std::FILE* stream)
{
    std::fprintf(stream, "Usage: chronodex-setup install [--repository <folder>]\n"
                         "       chronodex-setup uninstall [--keep-data | --delete-data]\n"
                         "       chronodex-setup configure [--repository <folder>]\n");
}

// `--help`: every command and option, on standard output.
void printHelp()
{
    std::printf(
        "Usage: chronodex-setup <command> [options]\n"
        "Sets Chronodex up for the user running it, from what `cmake --install` placed, and removes it again.\n"
        "\n"
        "Commands:\n"
        "  install [--repository <folder>]\n"
        "      Registers the programs, copies the desktop files and runs the setup actions: configuration\n"
        "      file, repository, the tracked folder \"My Tracked Folder\" on the desktop, shortcuts,\n"
        "      services and the start of the system. Running it again repairs what is missing.\n"
        "      --repository <folder>  where a new repository goes (default\n"
        "                             ~/.local/share/Chronodex/repository); the repository the\n"
        "                             configuration names is kept when it is there\n"
        "  uninstall [--keep-data | --delete-data]\n"
        "      Quits the programs and removes the services, registrations, shortcuts and the\n"
        "      file-manager extension for this user. Without an option it asks what to do with the history.\n"
        "      --keep-data    keeps the configuration and the repository (install again and all is as it was)\n"
        "      --delete-data  deletes the repository Chronodex created, the working copies (\".svn\") of\n"
        "                     the repository in the tracked folders and ~/.local/share/Chronodex; the\n"
        "                     tracked folders and a repository the user made stay\n"
        "  configure [--repository <folder>]\n"
        "      Only the configuration file, as the installation makes it.\n"
        "\n"
        "Options:\n"
        "  -h, --help  shows this text\n");
}

bool asksForHelp(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// The options of install and configure; nothing after printing the usage.
std::optional<rigging::setup::InstallOptions> readInstallOptions(int argc, char* argv[])
{
    rigging::setup::InstallOptions options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repository") == 0 && i + 1 < argc) {
            options.repository = argv[++i];
        } else {
            printUsage(stderr);
            return std::nullopt;
        }
    }
    return options;
}

int install(int argc, char* argv[])
{
    const auto options = readInstallOptions(argc, argv);
    if (!options)
        return 2;
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runInstall(rigging::setup::InstallLayout::ofThisProgram(), *options, terminal);
}

int configure(int argc, char* argv[])
{
    const auto options = readInstallOptions(argc, argv);
    if (!options)
        return 2;
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runConfigure(*options, terminal);
}

// Without a flag the removal asks in the terminal what to do with the history, keeping it
// unless told otherwise.
int uninstall(int argc, char* argv[])
{
    rigging::setup::UninstallOptions options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-data") == 0 && !options.data) {
            options.data = rigging::setup::DataChoice::Keep;
        } else if (std::strcmp(argv[i], "--delete-data") == 0 && !options.data) {
            options.data = rigging::setup::DataChoice::Delete;
        } else {
            printUsage(stderr);
            return 2;
        }
    }
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runUninstall(rigging::setup::InstallLayout::ofThisProgram(), options, terminal);
}

} // namespace

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    if (asksForHelp(argc, argv)) {
        printHelp();
        return 0;
    }
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "install")
            return install(argc, argv);
        if (command == "uninstall")
            return uninstall(argc, argv);
        if (command == "configure")
            return configure(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chronodex-setup: %s\n", error.what());
        return 1;
    }
    printUsage(stderr);
    return 2;
}
