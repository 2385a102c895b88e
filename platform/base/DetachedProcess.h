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

// Starts arguments[0] (an absolute path or a name looked up in $PATH) with `arguments`,
// detached from the caller, and returns once the program has been executed. Throws
// platform::SystemError when it cannot be started (not found, not executable, no process).
void startDetached(const std::vector<std::string>& arguments);

} // namespace platform
