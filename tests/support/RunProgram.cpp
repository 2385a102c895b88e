/*
 * Starts a program with posix_spawnp, with its standard input on /dev/null and both standard
 * output and standard error on one pipe. It then reads that pipe to its end and reaps the child.
 * Argument and environment texts are copied into owning vectors, and null-ended pointer arrays are
 * built over them for the spawn call. runProgramOrThrow turns any status but 0 into an exception
 * that carries the command and everything it printed.
 */
#include "RunProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace chxtest {

namespace {

// Owns a spawn file-action list for one call and destroys it however the function is left.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Both ends are close-on-exec, but the dup2 copies made in the child are not, so the child keeps
// the pipe only as standard output and standard error.
class Pipe {
public:
    Pipe()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    ~Pipe()
    {
        closeWriteEnd();
        ::close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeWriteEnd()
    {
        if (fds_[1] >= 0)
            ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        // The name is the text before the first '='. With HOME=/x here and an override HOME=/y,
        // HOME=/x is dropped and HOME=/y is appended.
        if (!overrides.contains(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : overrides)
        variables.push_back(name + "=" + value);
    return variables;
}

// The pointers point into `texts`, so it must not resize or go out of scope while they are used;
// the final nullptr ends the array as exec needs.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string readAll(int fd)
{
    std::string output;
    char buffer[4096];
    // Reads until end of file and retries a read that a signal interrupted; any other error ends
    // the loop with what was read so far.
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    return output;
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string commandText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment)
{
    if (arguments.empty())
        throw std::invalid_argument("runProgram needs a program name");
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = childEnvironment(environment);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    Pipe output;
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), output.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), output.writeEnd(), STDERR_FILENO);

    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot start " + arguments[0]);
    // The parent's copy of the writing end must close before reading, or the read would never see
    // end of file after the child exits.
    output.closeWriteEnd();
    ProgramResult result;
    result.output = readAll(output.readEnd());
    // Output is drained before waiting, so a child that fills the pipe cannot block while the
    // parent waits.
    result.exitCode = waitForExit(pid);
    return result;
}

std::string runProgramOrThrow(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment)
{
    ProgramResult result = runProgram(arguments, environment);
    if (result.exitCode != 0)
        throw std::runtime_error(commandText(arguments) + " failed with status " +
                                 std::to_string(result.exitCode) + ":\n" + result.output);
    return result.output;
}

} // namespace chxtest
