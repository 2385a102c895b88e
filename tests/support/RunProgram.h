#pragma once

#include <map>
#include <string>
#include <vector>

namespace chxtest {

struct ProgramResult {
    int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
    std::string output; // standard output and standard error, interleaved
};

// Runs a program found on PATH with an argument vector (never through a shell) and waits for
// it. `environment` overrides or adds variables of this process's environment for the child.
// Throws when the program cannot be started.
ProgramResult runProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});

// Like runProgram, but throws std::runtime_error with the command and its output unless the
// program exits with status 0; returns the output.
std::string runProgramOrThrow(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment = {});

} // namespace chxtest
