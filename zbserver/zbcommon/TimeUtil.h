#pragma once

#include "zbcommon/RevisionDate.h"

#include <cstdint>
#include <string>

// Repository revision times (seconds since 1970-01-01 00:00 UTC) as local calendar fields and
// as the date and time texts the user interfaces show.
class TimeUtil {
public:
    // The local fields; a time that cannot be converted (negative, or beyond the C library)
    // gives year 0, month 0, day 0, hour -1, minute -1, second -1, day of the week 0.
    static RevisionDate getRevisionDate(std::int64_t revisionTime);
    // The time of local fields (the day of the week is not used). Throws platform::HResultError
    // with E_FAIL for a field out of range and E_INVALIDARG for a time the C library cannot hold
    // or one before 1970.
    static std::int64_t toRevisionTime(const RevisionDate& date);

    // "HH:mm " (24-hour, with a trailing blank).
    static std::wstring getRevisionTimeString(std::int64_t revisionTime);
    // The date in the short date format of the user's locale (LC_TIME).
    static std::wstring getRevisionDateString(std::int64_t revisionTime);
    // Date, a blank and the time text.
    static std::wstring getRevisionDateTimeString(std::int64_t revisionTime);

    static std::int64_t now();
};
