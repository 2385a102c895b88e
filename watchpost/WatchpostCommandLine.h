#pragma once

#include <optional>
#include <string>
#include <vector>

// What Watchpost's command line asks for.
struct WatchpostCommandLine {
    // Whether the process reads the configuration and watches its jobs before it serves.
    bool startedForWatching = false;
    // The configuration file named after "-configfile", if any.
    std::optional<std::wstring> configFile;

    // The rules that decide watching, applied to the text after the program name (the
    // arguments joined by single blanks):
    //   ""                          watching (the service manager starts it so)
    //   "... -configfile <path>"    watching with <path>: everything after the first blank that
    //                               follows the last "-configfile"; without a path, no watching
    //   "-Embedding"                watching (exactly so: case and nothing else on the line)
    //   anything else               no watching
    static WatchpostCommandLine parse(const std::wstring& text);
};

// The registration switches, each after "-" or "/", compared without regard to case.
enum class RegistrationRequest { None, RegServer, UnregServer, Service };

// The first registration switch among the arguments (the program name excluded).
RegistrationRequest findRegistrationRequest(const std::vector<std::string>& arguments);

// The arguments joined by single blanks, as Windows handed them to the program's entry point.
std::wstring commandLineText(const std::vector<std::string>& arguments);
