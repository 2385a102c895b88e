/*
 * Converts revision times to and from local calendar fields with localtime_r and mktime, so
 * results follow the process's time zone. localTimeOf is the single conversion path.
 * getRevisionDate and getRevisionDateString go through loggedLocalTimeOf, which also writes DEBUG
 * lines; getRevisionTimeString does not. Those three readers open a LogTracer under one shared
 * source name.
 */
#include "zbcommon/TimeUtil.h"

#include "platform/base/HResultError.h"
#include "platform/base/WideFormat.h"
#include "zbcommon/LogTracer.h"
#include "zbcommon/Logger.h"

#include <ctime>
#include <cwchar>
#include <optional>

namespace {

const wchar_t* const source = L"TimeUtil::getRevisionDate";

std::optional<std::tm> localTimeOf(std::int64_t revisionTime)
{
    // Refused before the cast, so a time before 1970 such as -1 yields no fields instead of a
    // local date in 1969.
    if (revisionTime < 0)
        return std::nullopt;
    const auto time = static_cast<std::time_t>(revisionTime);
    std::tm local {};
    if (!::localtime_r(&time, &local))
        return std::nullopt;
    return local;
}

// The local time with the DEBUG lines the date conversions write.
std::optional<std::tm> loggedLocalTimeOf(std::int64_t revisionTime)
{
    Logger* logger = Logger::getInstance();
    logger->debugf(source, L"Convert SvnRevisionDate: %d to CTime", static_cast<std::int32_t>(revisionTime));
    auto local = localTimeOf(revisionTime);
    logger->debug(L"CTime instance created.", source);
    return local;
}

bool inRange(int value, int lowest, int highest)
{
    return value >= lowest && value <= highest;
}

} // namespace

RevisionDate TimeUtil::getRevisionDate(std::int64_t revisionTime)
{
    LogTracer tracer(source);
    const auto local = loggedLocalTimeOf(revisionTime);
    if (!local)
        return RevisionDate(0, 0, 0, -1, -1, -1, 0);
    // tm counts years from 1900, months from 0 and weekdays from 0 (Sunday); for example tm_year
    // 70, tm_mon 0 and tm_wday 0 give 1970, 1 and 1.
    return RevisionDate(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                        local->tm_sec, local->tm_wday + 1);
}

std::int64_t TimeUtil::toRevisionTime(const RevisionDate& date)
{
    // Day 31 passes for every month, and mktime then normalises it, so day 31 of month 2 rolls
    // into the next month instead of throwing.
    if (date.getYear() < 1900 || !inRange(date.getMonth(), 1, 12) || !inRange(date.getDay(), 1, 31)
        || !inRange(date.getHour(), 0, 23) || !inRange(date.getMinute(), 0, 59) || !inRange(date.getSecond(), 0, 59))
        throw platform::HResultError(platform::E_FAIL, "revision date field out of range");
    std::tm local {};
    local.tm_year = date.getYear() - 1900;
    local.tm_mon = date.getMonth() - 1;
    local.tm_mday = date.getDay();
    local.tm_hour = date.getHour();
    local.tm_min = date.getMinute();
    local.tm_sec = date.getSecond();
    // -1 lets mktime decide whether daylight saving applies at that local time.
    local.tm_isdst = -1;
    // Revision times start in 1970, so an earlier local time cannot be represented either.
    const std::time_t time = std::mktime(&local);
    // mktime gives -1 on failure, and any time before 1970 is negative too, so both cases land
    // here.
    if (time < 0)
        throw platform::HResultError(platform::E_INVALIDARG, "revision date cannot be represented");
    return static_cast<std::int64_t>(time);
}

std::wstring TimeUtil::getRevisionTimeString(std::int64_t revisionTime)
{
    LogTracer tracer(source);
    const auto local = localTimeOf(revisionTime);
    if (!local)
        return {};
    // %02d pads each field, so 9 hours 5 minutes gives "09:05 ".
    return platform::formatWide(L"%02d:%02d ", local->tm_hour, local->tm_min);
}

std::wstring TimeUtil::getRevisionDateString(std::int64_t revisionTime)
{
    LogTracer tracer(source);
    const auto local = loggedLocalTimeOf(revisionTime);
    if (!local)
        return {};
    wchar_t text[128];
    // %x is the locale's short date; wcsftime returns 0 when the text would not fit in 128 wide
    // characters, and the result is then empty.
    const std::size_t length = std::wcsftime(text, sizeof text / sizeof text[0], L"%x", &*local);
    return std::wstring(text, length);
}

std::wstring TimeUtil::getRevisionDateTimeString(std::int64_t revisionTime)
{
    // Each half converts on its own, so a negative time gives two empty halves joined by a blank,
    // " ".
    return getRevisionDateString(revisionTime) + L" " + getRevisionTimeString(revisionTime);
}

std::int64_t TimeUtil::now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}
