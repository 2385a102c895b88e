#pragma once

#include "zbcommon/ProgramCommandLine.h"

#include <filesystem>

// How Signalbox is registered with the session bus.
namespace signalbox_registration {

// "RegServer" writes the bus's service file (the bus starts the program with "-Embedding"),
// "UnregServer" removes it. Returns the process's result: 0, or 1 after writing the failure to
// standard error.
int performRegistration(RegistrationRequest request, const std::filesystem::path& executable);

} // namespace signalbox_registration
