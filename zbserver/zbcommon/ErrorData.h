#pragma once

#include <string>

// The result of a core-server operation: code 0 is success; otherwise the message is the
// core server's text for the failure (possibly empty).
struct ErrorData {
    ErrorData() = default;
    explicit ErrorData(int code_) : code(code_) {}
    ErrorData(int code_, const std::wstring& message_) : code(code_), message(message_) {}

    int code = 0;
    std::wstring message;
};
