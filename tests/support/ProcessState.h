#pragma once

#include <sys/types.h>

#include <chrono>

namespace chxtest {

// Whether a process still runs (a zombie has ended).
bool processRuns(pid_t pid);

// Sends `signal` to one process. A pid looked up from the bus is 0 when nobody serves the name,
// and kill(0) or kill(-1) would signal the test runner's whole group: anything but a single
// process is refused (false), as is a failed kill.
bool signalProcess(pid_t pid, int signal);

// Stops a child of this process that leads a process group, with everything in its group:
// SIGTERM first, SIGKILL once `limit` passes, and the child reaped.
void stopProcessGroup(pid_t leader, std::chrono::milliseconds limit);

} // namespace chxtest
