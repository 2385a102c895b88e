#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Starting a program that outlives the caller's interest in it: an argument vector, never a
// shell, and no waiting for the program (nor a zombie left behind).
namespace platform {

// The program a name stands for: a name with a "/" as it is, else the first executable file of
// that name in $PATH; empty when there is none.
std::filesystem::path findProgram(const std::string& name);

// The program arguments[0] stands for, as findProgram finds it. Throws platform::SystemError
// naming `operation` when `arguments` is empty or there is no such program.
std::filesystem::path requireProgram(const std::vector<std::string>& arguments, const char* operation);

// The argument vector exec takes: pointers into `arguments`, which must outlive it, and a null.
std::vector<char*> execArguments(const std::vector<std::string>& arguments);

// Starts arguments[0] (an absolute path or a name looked up in $PATH) with `arguments`,
// detached from the caller, and returns once the program has been executed. Throws
// platform::SystemError when it cannot be started (not found, not executable, no process).
void startDetached(const std::vector<std::string>& arguments);

} // namespace platform
