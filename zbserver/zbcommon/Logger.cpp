#include "zbcommon/Logger.h"

#include "platform/base/SettingsFile.h"
#include "platform/base/SystemError.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/WideFormat.h"
#include "zbcommon/PathUtil.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A message as one line of text, whatever its length: up to its first zero, with its own line
// breaks made spaces, so that every entry is one whole line that the next one cannot join.
std::wstring asOneLine(const std::wstring& text)
{
    std::wstring line(text.c_str());
    for (wchar_t& c : line)
        if (c == L'\n' || c == L'\r')
            c = L' ';
    return line;
}

} // namespace

Logger* Logger::getInstance()
{
    // Never destroyed: threads of the program may still log while statics are torn down.
    static Logger* const instance = new Logger(PathUtil::getDataDirectory() + L"CHX.log");
    return instance;
}

Logger::Logger(std::wstring logFilePath) : logFilePath_(std::move(logFilePath)) {}

void Logger::setLogFileName(const std::wstring& name)
{
    const std::wstring path = PathUtil::getDataDirectory() + name;
    std::lock_guard lock(mutex_);
    file_.close();
    logFilePath_ = path;
}

std::wstring Logger::getLogFilePath() const
{
    std::lock_guard lock(mutex_);
    return logFilePath_;
}

void Logger::setMaxFileSize(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    maxFileSize_ = bytes;
}

void Logger::error(const std::wstring& message, const wchar_t* source)
{
    writeLine(L"ERROR", message, source, LEVEL_ERROR);
}

void Logger::debug(const std::wstring& message, const wchar_t* source)
{
    writeLine(L"DEBUG", message, source, LEVEL_DEBUG);
}

void Logger::errorf(const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(L"ERROR", LEVEL_ERROR, source, format, arguments);
    va_end(arguments);
}

void Logger::infof(const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(L"INFO", LEVEL_INFO, source, format, arguments);
    va_end(arguments);
}

void Logger::debugf(const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(L"DEBUG", LEVEL_DEBUG, source, format, arguments);
    va_end(arguments);
}

void Logger::eventFinalf(const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(L"EVENT FINAL", LEVEL_EVENT_FINAL, source, format, arguments);
    va_end(arguments);
}

void Logger::eventRawf(const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(L"EVENT RAW", LEVEL_EVENT_RAW, source, format, arguments);
    va_end(arguments);
}

// Lines the threshold drops are not formatted at all.
void Logger::writeFormatted(const wchar_t* levelWord, int level, const wchar_t* source, const wchar_t* format,
                            va_list arguments)
{
    if (level > getLogLevel())
        return;
    writeLine(levelWord, platform::formatWideV(format, arguments), source, level);
}

void Logger::entering(const wchar_t* source)
{
    writeLine(L"DEBUG", L"ENTERING", source, LEVEL_DEBUG);
}

void Logger::exiting(const wchar_t* source)
{
    writeLine(L"DEBUG", L"EXITING", source, LEVEL_DEBUG);
}

void Logger::writeLine(const wchar_t* levelWord, const std::wstring& message, const wchar_t* source,
                       int level)
{
    if (level > getLogLevel())
        return;
    const std::wstring line = getTimestamp() + L" " + (levelWord ? levelWord : L"") + L" "
                              + (source ? source : L"unknown-class") + L" " + asOneLine(message) + L"\n";

    std::lock_guard lock(mutex_);
    echo(line, level == LEVEL_ERROR ? stderr : stdout);
    if (level == LEVEL_ERROR)
        ++errorLinesShown_;
    if (!file_.valid() && !openLocked()) {
        echo(platform::formatWide(L"Could not open log file %s\n", logFilePath_.c_str()), stdout);
        return;
    }
    const std::string bytes = platform::toUtf8(line);
    makeRoomLocked(bytes.size());
    if (!file_.valid())
        return;
    // One write per line keeps lines whole; failures of write and flush are ignored.
    const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
    if (written >= 0) {
        fileSize_ += static_cast<std::uint64_t>(written);
        ::fdatasync(file_.get());
        if (level == LEVEL_ERROR)
            ++errorLinesStored_;
    }
}

std::int32_t Logger::getLogLevel()
{
    const std::int32_t cached = logLevel_.load();
    if (cached >= 0)
        return cached;
    std::lock_guard lock(mutex_);
    const std::int32_t level = readLogLevelLocked();
    logLevel_.store(level);
    return level;
}

void Logger::forgetLogLevel()
{
    logLevel_.store(-1);
}

std::int32_t Logger::readLogLevelLocked()
{
    const auto key = platform::SettingsKey::open();
    if (!key)
        return 0;
    return key->readNumber("loglevel").value_or(1);
}

// The file is held under an exclusive advisory lock, the counterpart of a file opened for
// writing that shares only reading: a second writer is refused, readers are not.
bool Logger::openLocked()
{
    const std::string path = platform::toUtf8(logFilePath_);
    platform::FileDescriptor fd = openAndLock(path);
    if (fd.valid() && holdsUtf16Text(fd.get())) {
        // Appending UTF-8 to it would leave a file no tool reads; the old lines stay readable aside.
        if (::rename(path.c_str(), (path + OLD_FORM_SUFFIX).c_str()) != 0)
            return false;
        fd = openAndLock(path);
    }
    if (!fd.valid())
        return false;
    struct stat status {};
    fileSize_ = ::fstat(fd.get(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    file_ = std::move(fd);
    return true;
}

void Logger::makeRoomLocked(std::size_t bytes)
{
    if (fileSize_ == 0 || fileSize_ + bytes <= maxFileSize_)
        return;
    // The file is ours while we hold its lock: no other writer can be renamed away with it.
    const std::string path = platform::toUtf8(logFilePath_);
    if (::rename(path.c_str(), (path + ".1").c_str()) != 0) {
        echo(platform::formatWide(L"Could not move the full log file %s aside: %S\n", logFilePath_.c_str(),
                                  platform::errnoText(errno).c_str()),
             stdout);
        return;
    }
    file_.close();
    if (!openLocked())
        echo(platform::formatWide(L"Could not open log file %s\n", logFilePath_.c_str()), stdout);
}

platform::FileDescriptor Logger::openAndLock(const std::string& path)
{
    platform::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

// Earlier versions wrote UTF-16LE, whose ASCII characters carry a zero byte; UTF-8 text never
// holds one.
bool Logger::holdsUtf16Text(int fd)
{
    char head[64];
    const ssize_t length = ::pread(fd, head, sizeof head, 0);
    return length > 0 && std::memchr(head, '\0', static_cast<std::size_t>(length)) != nullptr;
}

void Logger::echo(const std::wstring& text, std::FILE* stream)
{
    const std::string bytes = platform::toUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::wstring Logger::getTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return {};
    wchar_t text[32];
    const std::size_t length = std::wcsftime(text, sizeof text / sizeof text[0], L"%Y-%m-%d %H:%M", &local);
    return std::wstring(text, length);
}
