#pragma once

#include <sys/types.h>

#include <chrono>

namespace chxtest {

// Whether a process still runs (a zombie has ended).
bool processRuns(pid_t pid);

// Stops a child of this process that leads a process group, with everything in its group:
// SIGTERM first, SIGKILL once `limit` passes, and the child reaped.
void stopProcessGroup(pid_t leader, std::chrono::milliseconds limit);

} // namespace chxtest
