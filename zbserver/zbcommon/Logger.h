#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/base/FileDescriptor.h"

// The one log writer of a process. Lines are "timestamp LEVEL source message" in UTF-8 with LF
// line ends, one whole line per entry whatever its length (a message's own line breaks become
// spaces), appended to the log file in the data directory and echoed to the console: ERROR
// lines to standard error (which the journal keeps for the systemd units), the others to
// standard output. A line is written when its level is not above the threshold read once from
// the "loglevel" setting (0 without the settings file, 1 without the value). A file that holds
// the UTF-16LE lines of an earlier version is renamed aside (OLD_FORM_SUFFIX) when it is opened.
//
// The file is held with an exclusive advisory lock while open, so a second process logging to
// the same file cannot open it and its lines reach only its console. Every operation is safe
// to call from any thread.
class Logger {
public:
    static constexpr int LEVEL_ERROR = 1;
    static constexpr int LEVEL_INFO = 2;
    static constexpr int LEVEL_DEBUG = 5;
    static constexpr int LEVEL_EVENT_FINAL = 6;
    static constexpr int LEVEL_EVENT_RAW = 8;

    // Largest size of a log file. A line that would pass it first moves the file aside to its
    // name with ".1" added (replacing an older one): one previous file is kept.
    static constexpr std::uint64_t DEFAULT_MAX_FILE_SIZE = 10 * 1024 * 1024;

    // Appended to the name of a log file found in the earlier UTF-16LE form.
    static constexpr const char* OLD_FORM_SUFFIX = ".utf16";

    // The process's logger, created on first use with the file "CHX.log" in the data directory.
    static Logger* getInstance();

    // A logger of its own writing to `logFilePath`; programs use getInstance().
    explicit Logger(std::wstring logFilePath);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Closes the open file; later lines go to `name` in the data directory.
    void setLogFileName(const std::wstring& name);
    std::wstring getLogFilePath() const;
    void setMaxFileSize(std::uint64_t bytes);

    // The message is written unchanged, never read as a format.
    void error(const std::wstring& message, const wchar_t* source);
    void debug(const std::wstring& message, const wchar_t* source);

    // The message is built from a Windows-style wide format ("%s" is a wide string).
    void errorf(const wchar_t* source, const wchar_t* format, ...);
    void infof(const wchar_t* source, const wchar_t* format, ...);
    void debugf(const wchar_t* source, const wchar_t* format, ...);
    void eventFinalf(const wchar_t* source, const wchar_t* format, ...);
    void eventRawf(const wchar_t* source, const wchar_t* format, ...);

    void entering(const wchar_t* source);
    void exiting(const wchar_t* source);

    // The common writer: `source` may be null ("unknown-class" is written in its place).
    void writeLine(const wchar_t* levelWord, const std::wstring& message, const wchar_t* source,
                   int level);

    // The threshold, read from the settings at the first call and kept while it is not negative.
    std::int32_t getLogLevel();
    // Whether a line of `level` is written: callers skip building costly arguments otherwise.
    bool writes(int level) { return level <= getLogLevel(); }

    // Forgets the cached threshold, so that the next line reads the settings again. A running
    // program keeps its threshold; tests use this to start as a new process would.
    void forgetLogLevel();

    // ERROR lines this logger has written so far: to the console, and of those into the file.
    // A caller that reports a failure names only the lines that were written.
    std::uint64_t errorLinesShown() const { return errorLinesShown_; }
    std::uint64_t errorLinesStored() const { return errorLinesStored_; }

    // The current local time as "YYYY-MM-DD HH:MM".
    static std::wstring getTimestamp();

private:
    void writeFormatted(const wchar_t* levelWord, int level, const wchar_t* source, const wchar_t* format,
                        va_list arguments);
    std::int32_t readLogLevelLocked();
    bool openLocked();
    // Moves a full file aside and opens a new one.
    void makeRoomLocked(std::size_t bytes);
    static platform::FileDescriptor openAndLock(const std::string& path);
    static bool holdsUtf16Text(int fd);
    static void echo(const std::wstring& text, std::FILE* stream);

    mutable std::mutex mutex_;
    std::wstring logFilePath_;
    platform::FileDescriptor file_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t maxFileSize_ = DEFAULT_MAX_FILE_SIZE;
    // Read without the lock on every line, so that threads do not queue for the threshold.
    std::atomic<std::int32_t> logLevel_ = -1;
    std::atomic<std::uint64_t> errorLinesShown_ = 0;
    std::atomic<std::uint64_t> errorLinesStored_ = 0;
};
