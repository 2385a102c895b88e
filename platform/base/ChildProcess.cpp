/*
 * Starts a program by argument vector with posix_spawn and blocks until it ends, turning the wait
 * status into an exit code.
 */
#include "platform/base/ChildProcess.h"

#include "platform/base/DetachedProcess.h"
#include "platform/base/SystemError.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {

int runAndWait(const std::vector<std::string>& arguments)
{
    const std::filesystem::path program = requireProgram(arguments, "run");
    std::vector<char*> argv = execArguments(arguments);
    pid_t child = 0;
    if (const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ); error != 0)
        throw SystemError("run", program.string(), error);
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other failure throws.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw SystemError("wait for", program.string(), errno);
    }
    // A child ended by a signal answers -1, not the signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace platform
