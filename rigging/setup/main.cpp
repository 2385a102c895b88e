// chronodex-setup: installs Chronodex for the current user from what `cmake --install` placed,
// running the setup actions as an installation does.
// Usage: chronodex-setup install [--repository <folder>]
#include "rigging/TerminalUserInterface.h"
#include "rigging/setup/InstallCommand.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void printUsage(std::FILE* stream)
{
    std::fprintf(stream, "Usage: chronodex-setup install [--repository <folder>]\n");
}

int install(int argc, char* argv[])
{
    rigging::setup::InstallOptions options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repository") == 0 && i + 1 < argc) {
            options.repository = argv[++i];
        } else {
            printUsage(stderr);
            return 2;
        }
    }
    rigging::TerminalUserInterface terminal;
    return rigging::setup::runInstall(rigging::setup::InstallLayout::ofThisProgram(), options, terminal);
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
        // The removal ("uninstall") runs the removal actions the same way.
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chronodex-setup: %s\n", error.what());
        return 1;
    }
    printUsage(stderr);
    return 2;
}
