#pragma once

#include <string>

namespace platform {

// What tells this run of the machine from every other: the kernel's boot id, new at every
// start. Empty when it cannot be read.
std::string currentBootId();

} // namespace platform
