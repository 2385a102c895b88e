#pragma once

#include "platform/base/HResult.h"

#include <stdexcept>
#include <string>

namespace platform {

// An operation that failed with a result code, thrown where the original threw its framework's
// exception carrying an HRESULT (E_FAIL, E_INVALIDARG, ...).
class HResultError : public std::runtime_error {
public:
    HResultError(HRESULT result, const std::string& what);
    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

} // namespace platform
