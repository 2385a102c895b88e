#pragma once

#include <filesystem>
#include <vector>

#include <sys/types.h>

namespace rigging::setup {

// The user's running file managers that have not loaded `module` (they started before it was
// installed, or loaded another file): they show Chronodex only once they are started again.
std::vector<pid_t> fileManagersWithoutModule(const std::filesystem::path& module);

} // namespace rigging::setup
