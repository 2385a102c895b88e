/*
 * Finds programs in $PATH and starts them detached through a double fork: the child forks a
 * grandchild that executes the program, then exits at once so the caller can reap it. A
 * close-on-exec pipe carries an errno back when the fork or the exec fails; a successful exec
 * closes the grandchild's copy of the write end. requireProgram and execArguments also serve
 * runAndWait.
 */
#include "platform/base/DetachedProcess.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {

namespace {

bool isExecutableFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The grandchild executes the program; the child ends at once, so the caller reaps it and the
// program is adopted by the system. Only async-signal-safe calls happen after fork. An exec that
// fails writes its errno into the pipe; a successful one closes the pipe unread.
[[noreturn]] void runDetachedChild(const std::filesystem::path& program, char* const* argv, int reportFd)
{
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
        ::execve(program.c_str(), argv, environ);
        // errno is saved before write can change it.
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(reportFd, &error, sizeof error);
        ::_exit(127);
    }
    // A failed fork is reported the same way; the child exits 0 in both cases.
    if (grandchild < 0) {
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(reportFd, &error, sizeof error);
    }
    ::_exit(0);
}

} // namespace

std::filesystem::path findProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    // With PATH unset, a fixed default list is searched.
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder.
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (isExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

std::filesystem::path requireProgram(const std::vector<std::string>& arguments, const char* operation)
{
    if (arguments.empty())
        throw SystemError(operation, "", EINVAL);
    std::filesystem::path program = findProgram(arguments.front());
    if (program.empty())
        throw SystemError(operation, arguments.front(), ENOENT);
    return program;
}

std::vector<char*> execArguments(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void startDetached(const std::vector<std::string>& arguments)
{
    const std::filesystem::path program = requireProgram(arguments, "start");
    std::vector<char*> argv = execArguments(arguments);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SystemError("pipe", "", errno);
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);

    const pid_t child = ::fork();
    if (child < 0)
        throw SystemError("fork", program.string(), errno);
    if (child == 0)
        runDetachedChild(program, argv.data(), writeEnd.get());
    // The parent drops its write end so that read sees end-of-file once the child has exited and
    // the grandchild's exec has closed the last copy.
    writeEnd.close();
    int status = 0;
    // Reaps the intermediate child, which exits right after forking, so no zombie remains.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    while ((got = ::read(readEnd.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    // A whole int means a failure report; zero bytes means the exec succeeded.
    if (got == static_cast<ssize_t>(sizeof execError))
        throw SystemError("execute", program.string(), execError);
}

} // namespace platform
