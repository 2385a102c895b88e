#pragma once

#include "platform/base/HResult.h"

#include <stdexcept>
#include <string>

// A call to another program of the system (or to the core server) that failed: the text says
// which call, the HRESULT why.
class CommunicationException : public std::runtime_error {
public:
    CommunicationException(const std::string& message, platform::HRESULT hresult)
        : std::runtime_error(message)
        , hresult_(hresult)
    {
    }

    platform::HRESULT getHResult() const noexcept { return hresult_; }

private:
    platform::HRESULT hresult_;
};
