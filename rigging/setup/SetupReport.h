#pragma once

#include <cstdio>
#include <string>

namespace rigging::setup {

// The setup command's account of its steps, one line each on standard output:
// "chronodex-setup: <step>: <outcome>".
class SetupReport {
public:
    explicit SetupReport(std::FILE* output = stdout) : output_(output) {}

    void step(const std::string& step, const std::string& outcome);
    // Failed steps go to standard error as well, and make the command's result 1.
    void failed(const std::string& step, const std::string& reason);
    bool anyFailed() const { return anyFailed_; }

private:
    std::FILE* output_;
    bool anyFailed_ = false;
};

} // namespace rigging::setup
