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
