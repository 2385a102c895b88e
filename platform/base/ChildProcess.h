#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs arguments[0] (an absolute path or a name looked up in $PATH) with `arguments`, never
// through a shell, and waits for it; answers its exit status, or -1 when it did not exit
// normally. Throws platform::SystemError when it cannot be started.
int runAndWait(const std::vector<std::string>& arguments);

} // namespace platform
