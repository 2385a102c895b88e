#pragma once

#include <string>

// The result of a core-server operation: code 0 is success; otherwise the message is the
// core server's text for the failure (possibly empty).
struct ErrorData {
    ErrorData() = default;
    explicit ErrorData(int code_) : code(code_) {}
    ErrorData(int code_, const std::wstring& message_) : code(code_), message(message_) {}

    // The code of a restore that stopped half way: what it restored is recorded, and the
    // message names the item it left as it was and why.
    static constexpr int restoredInPart = 8;

    int code = 0;
    std::wstring message;
};
