#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace chxtest {

// A program a test runs beside itself (a display server, a panel): started from an argument
// vector found on PATH, in a process group of its own, and stopped with its group when the
// object goes (or when the test process dies).
class BackgroundProgram {
public:
    // `keepOpen` is a descriptor the program inherits under the same number; -1 for none.
    explicit BackgroundProgram(const std::vector<std::string>& arguments, int keepOpen = -1);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning() const;
    // Stops the program and its group now: SIGTERM, then SIGKILL after a few seconds.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace chxtest
