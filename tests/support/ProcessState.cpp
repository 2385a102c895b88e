#include "ProcessState.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

namespace chxtest {

namespace {

// Reaps the child once it has ended; whether it ended within the limit.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

bool processRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name, which may itself hold ')'.
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

bool signalProcess(pid_t pid, int signal)
{
    return pid > 1 && ::kill(pid, signal) == 0;
}

void stopProcessGroup(pid_t leader, std::chrono::milliseconds limit)
{
    if (leader <= 1)
        return; // a group of -1 or 0 would be every process or the runner's own
    ::kill(-leader, SIGTERM);
    if (!waitForExit(leader, limit)) {
        ::kill(-leader, SIGKILL);
        waitForExit(leader, limit);
    }
    // What the leader started stays in its group; none may outlive the test.
    ::kill(-leader, SIGKILL);
}

} // namespace chxtest
