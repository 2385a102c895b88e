#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failed system call: what was attempted, on which path, and errno's text.
class SystemError : public std::runtime_error {
public:
    SystemError(const std::string& what, const std::string& path, int errorNumber);
    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

// Text of errno value `errorNumber`, thread-safe.
std::string errnoText(int errorNumber);

} // namespace platform
