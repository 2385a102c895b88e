#include "platform/base/SystemError.h"

#include <cstring>

namespace platform {

namespace {
std::string describe(const std::string& what, const std::string& path, int errorNumber)
{
    std::string text = what;
    if (!path.empty())
        text += " '" + path + "'";
    return text + ": " + errnoText(errorNumber);
}
} // namespace

SystemError::SystemError(const std::string& what, const std::string& path, int errorNumber)
    : std::runtime_error(describe(what, path, errorNumber)), errorNumber_(errorNumber)
{
}

std::string errnoText(int errorNumber)
{
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

} // namespace platform
