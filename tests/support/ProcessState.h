#pragma once

#include <sys/types.h>

namespace chxtest {

// Whether a process still runs (a zombie has ended).
bool processRuns(pid_t pid);

} // namespace chxtest
