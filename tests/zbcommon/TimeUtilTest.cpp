/*
 * Checks conversion between revision times, counted in seconds since the Unix epoch, and local
 * calendar fields or locale texts. Each test builds a TestEnvironment and changes zone or locale
 * through it or through setlocale. Where no zone is set, the expected hours equal the UTC ones, so
 * the environment's default zone gives UTC. Refused fields are told apart by the HResultError code
 * they throw.
 */
#include "zbcommon/TimeUtil.h"

#include "platform/base/HResultError.h"

#include "TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

namespace {

// 2026-12-13 14:05:09 UTC, a Sunday.
constexpr std::int64_t sundayAfternoon = 1797170709;

// A European zone with daylight saving time, written out so that no zone database is needed.
constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// A locale source for localedef whose only own time rule is a short date of day, month and
// four-digit year joined by dots. Character handling is copied from POSIX and the am/pm strings
// are empty.
constexpr const char* dottedDateLocale = R"(LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_TIME
abday "Sun";"Mon";"Tue";"Wed";"Thu";"Fri";"Sat"
day "Sunday";"Monday";"Tuesday";"Wednesday";"Thursday";"Friday";"Saturday"
abmon "Jan";"Feb";"Mar";"Apr";"May";"Jun";"Jul";"Aug";"Sep";"Oct";"Nov";"Dec"
mon "January";"February";"March";"April";"May";"June";"July";"August";"September";"October";"November";"December"
d_t_fmt "%a %d %b %Y %T"
d_fmt "%d.%m.%Y"
t_fmt "%T"
am_pm "";""
t_fmt_ampm ""
END LC_TIME
)";

} // namespace

TEST(TimeUtil, RevisionDateHoldsTheLocalFields)
{
    TestEnvironment env;
    // The last field numbers weekdays from Sunday as 1, so the epoch, a Thursday, gets 5.
    EXPECT_EQ(TimeUtil::getRevisionDate(sundayAfternoon), RevisionDate(2026, 12, 13, 14, 5, 9, 1));
    EXPECT_EQ(TimeUtil::getRevisionDate(0), RevisionDate(1970, 1, 1, 0, 0, 0, 5));

    // The POSIX zone string puts standard time one hour ahead of UTC, so 14:05 UTC reads as 15:05.
    // In summer the offset is two hours, which carries the next case past midnight into the
    // following day.
    env.setVariable("TZ", centralEurope);
    EXPECT_EQ(TimeUtil::getRevisionDate(sundayAfternoon), RevisionDate(2026, 12, 13, 15, 5, 9, 1));
    // 2026-07-04 22:30 UTC is past midnight in summer time, a Sunday.
    EXPECT_EQ(TimeUtil::getRevisionDate(1783204200), RevisionDate(2026, 7, 5, 0, 30, 0, 1));
}

TEST(TimeUtil, TimeThatCannotBeConvertedGivesTheMarkerDate)
{
    TestEnvironment env;
    const RevisionDate marker(0, 0, 0, -1, -1, -1, 0);
    EXPECT_EQ(TimeUtil::getRevisionDate(-1), marker);
    EXPECT_EQ(TimeUtil::getRevisionDate(INT64_MAX), marker);
    EXPECT_EQ(TimeUtil::getRevisionDateTimeString(-1), L" ");
}

TEST(TimeUtil, RevisionTimeRoundTripsThroughTheLocalDate)
{
    TestEnvironment env;
    const std::vector<std::int64_t> times = {0, 1, sundayAfternoon, 1774747800 /* summer time starts */,
                                             1792976400 /* summer time ends */, 4102444799, 32503680000};
    // Each time must come back to the same second in zones with and without daylight saving,
    // including the instants where summer time starts and ends.
    for (const char* zone : {"UTC", centralEurope, "America/New_York"}) {
        env.setVariable("TZ", zone);
        for (const auto time : times)
            EXPECT_EQ(TimeUtil::toRevisionTime(TimeUtil::getRevisionDate(time)), time) << zone << " " << time;
    }
}

TEST(TimeUtil, OutOfRangeFieldsAreRefused)
{
    TestEnvironment env;
    const std::vector<RevisionDate> outOfRange = {
        {1899, 1, 1, 0, 0, 0}, {2026, 0, 1, 0, 0, 0},  {2026, 13, 1, 0, 0, 0}, {2026, 1, 0, 0, 0, 0},
        {2026, 1, 32, 0, 0, 0}, {2026, 1, 1, -1, 0, 0}, {2026, 1, 1, 24, 0, 0}, {2026, 1, 1, 0, 60, 0},
        {2026, 1, 1, 0, 0, 60}, {2026, 1, 1, 0, -1, 0},
    };
    for (const auto& date : outOfRange) {
        try {
            TimeUtil::toRevisionTime(date);
            ADD_FAILURE() << date.getYear() << "-" << date.getMonth() << "-" << date.getDay() << " accepted";
        } catch (const platform::HResultError& error) {
            // Fields outside their calendar range are refused with E_FAIL. Valid fields that name
            // a time before the epoch get E_INVALIDARG instead, below.
            EXPECT_EQ(error.result(), platform::E_FAIL);
        }
    }
    // Valid fields of a time before revision times begin.
    for (const RevisionDate& early : {RevisionDate(1900, 1, 1, 0, 0, 0), RevisionDate(1969, 12, 31, 23, 59, 59)}) {
        try {
            TimeUtil::toRevisionTime(early);
            ADD_FAILURE() << early.getYear() << " accepted";
        } catch (const platform::HResultError& error) {
            EXPECT_EQ(error.result(), platform::E_INVALIDARG);
        }
    }
    // Day 31 of a short month is in range and rolls over, as the C library does.
    EXPECT_EQ(TimeUtil::toRevisionTime(RevisionDate(2026, 2, 31, 0, 0, 0)),
              TimeUtil::toRevisionTime(RevisionDate(2026, 3, 3, 0, 0, 0)));
}

TEST(TimeUtil, TextsFollowTheLocale)
{
    TestEnvironment env;
    // The time text ends in a space even though no am/pm marker is shown.
    EXPECT_EQ(TimeUtil::getRevisionTimeString(sundayAfternoon), L"14:05 ");
    EXPECT_EQ(TimeUtil::getRevisionTimeString(0), L"00:00 ");
    EXPECT_EQ(TimeUtil::getRevisionDateString(sundayAfternoon), L"12/13/26");
    EXPECT_EQ(TimeUtil::getRevisionDateTimeString(sundayAfternoon), L"12/13/26 14:05 ");
}

TEST(TimeUtil, DateTextUsesTheShortDateFormatOfTheUsersLocale)
{
    TestEnvironment env;
    // A small locale whose short date format is dd.MM.yyyy, built into the test's own folder.
    const fs::path locales = env.root() / "locales";
    fs::create_directories(locales);
    TestEnvironment::writeFile(env.root() / "dotted", dottedDateLocale);
    // The locale is compiled with plain ASCII encoding into the test's own folder. Its output is
    // discarded and its exit code ignored; whether LC_TIME was written decides if the test goes
    // on.
    const std::string command = "localedef -c -i " + (env.root() / "dotted").string() + " -f ANSI_X3.4-1968 "
                                + (locales / "xx_XX").string() + " >/dev/null 2>&1";
    // localedef warns about the categories left out; what counts is the time category it wrote.
    [[maybe_unused]] const int ignored = std::system(command.c_str());
    if (!fs::exists(locales / "xx_XX/LC_TIME"))
        GTEST_SKIP() << "localedef cannot build a locale here";
    // LOCPATH makes setlocale look up the locale name in that folder.
    env.setVariable("LOCPATH", locales.string());
    ASSERT_TRUE(std::setlocale(LC_TIME, "xx_XX"));

    const std::wstring text = TimeUtil::getRevisionDateTimeString(sundayAfternoon);
    // The text is taken first and the time locale put back before checking, so a failed
    // expectation does not leave the process in the built locale.
    std::setlocale(LC_TIME, "C.UTF-8");
    EXPECT_EQ(text, L"13.12.2026 14:05 ");
}

TEST(TimeUtil, NowIsTheCurrentTime)
{
    // Two calls to time bracket the call, so its result must lie between them.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    const auto now = TimeUtil::now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, static_cast<std::int64_t>(std::time(nullptr)));
}
