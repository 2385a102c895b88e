#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line of a program started by the bus (Watchpost, Signalbox) asks for.
struct ProgramCommandLine {
    // Whether the process does its work (Watchpost watches its jobs, Signalbox shows its icon)
    // before it serves.
    bool startedForWork = false;
    // The configuration file named after "-configfile", if any.
    std::optional<std::wstring> configFile;

    // The rules, applied to the text after the program name (the arguments joined by single
    // blanks):
    //   ""                          work (the service manager or the user starts it so)
    //   "... -configfile <path>"    work with <path>: everything after the first blank that
    //                               follows the last "-configfile"; without a path, no work
    //   "-Embedding"                work (exactly so: case and nothing else on the line)
    //   anything else               no work
    static ProgramCommandLine parse(const std::wstring& text);
};

// The registration switches, each after "-" or "/", compared without regard to case.
enum class RegistrationRequest { None, RegServer, UnregServer, Service };

// The first registration switch among the arguments (the program name excluded).
RegistrationRequest findRegistrationRequest(const std::vector<std::string>& arguments);

// The arguments joined by single blanks, as Windows handed them to the program's entry point.
std::wstring commandLineText(const std::vector<std::string>& arguments);
