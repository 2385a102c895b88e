#pragma once

#include <optional>
#include <string>

class Logger;

// Writes ENTERING when a block starts and EXITING when it ends, also when an exception
// leaves it.
class LogTracer {
public:
    // A null `logger` means Logger::getInstance(); a null `source` is written as unknown-class.
    explicit LogTracer(const wchar_t* source, Logger* logger = nullptr);
    ~LogTracer();
    LogTracer(const LogTracer&) = delete;
    LogTracer& operator=(const LogTracer&) = delete;

private:
    const wchar_t* sourceText() const;

    std::optional<std::wstring> source_;
    Logger* logger_;
};
