/*
 * Holds the calendar fields of one revision time as a plain value, fixed at construction with no
 * range checks. A default object, or one built without a weekday, holds zero there, which is
 * outside the 1 to 7 weekday range. Equality compares all seven fields, so two dates that differ
 * only in weekday are unequal.
 */
#pragma once

#include <cstdint>

// The local calendar fields of a repository revision time.
class RevisionDate {
public:
    RevisionDate() = default;
    RevisionDate(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                 std::int32_t second, std::int32_t dayOfWeek = 0)
        : year_(year), month_(month), day_(day), hour_(hour), minute_(minute), second_(second), dayOfWeek_(dayOfWeek)
    {
    }

    std::int32_t getYear() const { return year_; }
    std::int32_t getMonth() const { return month_; }          // 1 to 12
    std::int32_t getDay() const { return day_; }              // 1 to 31
    std::int32_t getHour() const { return hour_; }            // 0 to 23
    std::int32_t getMinute() const { return minute_; }
    std::int32_t getSecond() const { return second_; }
    std::int32_t getDayOfWeek() const { return dayOfWeek_; }  // 1 = Sunday to 7 = Saturday

    friend bool operator==(const RevisionDate&, const RevisionDate&) = default;

private:
    std::int32_t year_ = 0;
    std::int32_t month_ = 0;
    std::int32_t day_ = 0;
    std::int32_t hour_ = 0;
    std::int32_t minute_ = 0;
    std::int32_t second_ = 0;
    std::int32_t dayOfWeek_ = 0;
};
