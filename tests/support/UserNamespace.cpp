/*
 * Forks a child that enters a new user namespace, maps itself to root there, sets the inotify
 * watch limit and runs the body. The child reports one text through a pipe, with S, F or P as its
 * first letter. The parent reads the pipe to its end, reaps the child and turns that text into a
 * ChildOutcome.
 */
#include "UserNamespace.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace chxtest {

namespace {

bool writeProcFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    // Flushing first lets a failed write show in the stream state that is returned.
    file.flush();
    return static_cast<bool>(file);
}

// The child's verdict: "S" skipped, "F" failed, "P" passed, followed by the message.
std::string childVerdict(int maxInotifyWatches, const std::function<std::string()>& body)
{
    // The ids are read before unshare, because afterwards they no longer show the outer user until
    // the maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER) != 0)
        return std::string("Sno user namespace of its own: ") + std::strerror(errno);
    // setgroups must be denied before an unprivileged process may write gid_map. Each map makes id
    // 0 inside stand for the caller's id outside.
    if (!writeProcFile("/proc/self/setgroups", "deny") || !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "Sthe user namespace's ids cannot be mapped";
    if (!writeProcFile("/proc/sys/user/max_inotify_watches", std::to_string(maxInotifyWatches)))
        return "Sthe user namespace's inotify watch limit cannot be set";
    try {
        const std::string problem = body();
        return (problem.empty() ? "P" : "F") + problem;
    } catch (const std::exception& error) {
        return std::string("F") + error.what();
    }
}

} // namespace

ChildOutcome runInOwnUserNamespace(int maxInotifyWatches, const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {false, std::string("fork: ") + std::strerror(errno)};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string verdict = childVerdict(maxInotifyWatches, body);
        // Writes the whole verdict, then the child leaves through _exit, so no exit handler or
        // static destructor of the copied process runs.
        for (std::size_t written = 0; written < verdict.size();) {
            const ssize_t n = ::write(pipeFds[1], verdict.data() + written, verdict.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string verdict;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        verdict.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (verdict.empty())
        return {false, "the child ended without a verdict (status " + std::to_string(status) + ")"};
    // For example, "Sno user namespace…" becomes a skip with the rest as its message. A child that
    // wrote nothing is reported with its raw wait status instead.
    return {verdict[0] == 'S', verdict.substr(1)};
}

} // namespace chxtest
