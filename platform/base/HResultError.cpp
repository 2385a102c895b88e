#include "platform/base/HResultError.h"

#include <cstdio>

namespace platform {

namespace {
std::string describe(HRESULT result, const std::string& what)
{
    char code[16];
    // The code is printed as eight upper-case hex digits of its unsigned bits, so E_FAIL gives the
    // message "what (0x80004005)".
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return what + " (" + code + ")";
}
} // namespace

HResultError::HResultError(HRESULT result, const std::string& what)
    : std::runtime_error(describe(result, what)), result_(result)
{
}

} // namespace platform
