#pragma once

#include "zbcommon/ProgramCommandLine.h"

#include <filesystem>
#include <string>

// How a program that the session bus starts registers itself: "RegServer" writes the bus's
// service file for `busName` (the bus then starts `executable` with "-Embedding"),
// "UnregServer" removes it; other requests do nothing. Answers the process's result: 0, or 1
// after writing "<program>: <what failed>" to standard error.
int registerBusServer(RegistrationRequest request, const std::string& busName,
                      const std::filesystem::path& executable, const char* program);
