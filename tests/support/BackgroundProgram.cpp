/*
 * Starts a program with fork and execvp in a process group of its own, and later stops that whole
 * group through stopProcessGroup, at most once per object. The child asks to be killed when its
 * parent dies, and exits with 127 when it cannot run.
 */
#include "BackgroundProgram.h"

#include "ProcessState.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace chxtest {

namespace {

constexpr auto STOP_LIMIT = std::chrono::seconds(10);

} // namespace

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& arguments, int keepOpen)
    : name_(arguments.empty() ? std::string() : arguments.front())
{
    if (arguments.empty())
        throw std::invalid_argument("BackgroundProgram needs a program");
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::system_error(errno, std::generic_category(), "fork " + name_);
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the death signal was armed, and then nothing would ever
        // kill this child.
        if (::getppid() != parent)
            ::_exit(127);
        // Clears close-on-exec so that the descriptor survives execvp under the same number.
        if (keepOpen >= 0) {
            const int flags = ::fcntl(keepOpen, F_GETFD);
            if (flags < 0 || ::fcntl(keepOpen, F_SETFD, flags & ~FD_CLOEXEC) < 0)
                ::_exit(127);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
}

BackgroundProgram::~BackgroundProgram()
{
    stop();
}

bool BackgroundProgram::isRunning() const
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    // A reaped child or a failed wait gives a nonzero result, so either counts as not running.
    return ::waitpid(pid_, &status, WNOHANG) == 0;
}

void BackgroundProgram::stop()
{
    if (pid_ <= 0)
        return;
    stopProcessGroup(pid_, STOP_LIMIT);
    pid_ = -1;
}

} // namespace chxtest
