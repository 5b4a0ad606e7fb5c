// The clock texts of the telemetry message: "lastUpdate" from the system clock and
// "simulator_time_utc" from the simulator's day and time of day.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "telemetry/calendar.h"

namespace corvisk {
namespace {

constexpr std::int64_t k100nsPerSecond = 10'000'000;
constexpr std::int64_t kYear2024 = 1704067200;  // 2024-01-01T00:00:00Z, a leap year
constexpr std::int64_t kYear2025 = 1735689600;  // 2025-01-01T00:00:00Z

// ---- format_utc_100ns ----

struct UtcCase {
    const char* name;
    std::int64_t utc_100ns;
    const char* expected;
};

class FormatUtc100nsTest : public testing::TestWithParam<UtcCase> {};

TEST_P(FormatUtc100nsTest, WritesIsoTextWithTruncatedMilliseconds) {
    EXPECT_EQ(format_utc_100ns(GetParam().utc_100ns), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatUtc100nsTest,
    testing::Values(
        UtcCase{"Epoch", 0, "1970-01-01T00:00:00.000Z"},
        UtcCase{"ShapeExample", 1740837909 * k100nsPerSecond + 420'000, "2025-03-01T14:05:09.042Z"},
        // 42.9999 ms is still millisecond 42: truncated, not rounded.
        UtcCase{"SubMillisecondTruncates", 1740837909 * k100nsPerSecond + 429'999, "2025-03-01T14:05:09.042Z"},
        UtcCase{"LeapDayLastMillisecond", 1709251199 * k100nsPerSecond + 9'990'000, "2024-02-29T23:59:59.999Z"},
        UtcCase{"CenturyLeapYear", 946684800 * k100nsPerSecond + 59 * 86400 * k100nsPerSecond,
                "2000-02-29T00:00:00.000Z"},
        // A clock before 1970 still shows the instant it holds, milliseconds in 0..999.
        UtcCase{"BeforeEpoch", -1, "1969-12-31T23:59:59.999Z"},
        UtcCase{"MoonLanding", -14182980 * k100nsPerSecond, "1969-07-20T20:17:00.000Z"},
        // A wildly wrong clock keeps every digit of the year (year 0 is a leap year).
        UtcCase{"FiveDigitYear", 253402300800 * k100nsPerSecond, "10000-01-01T00:00:00.000Z"},
        UtcCase{"YearZero", -62167219200 * k100nsPerSecond, "0000-01-01T00:00:00.000Z"},
        UtcCase{"NegativeYear", -62167219201 * k100nsPerSecond, "-0001-12-31T23:59:59.000Z"}),
    [](const testing::TestParamInfo<UtcCase>& info) { return std::string(info.param.name); });

// Our calendar arithmetic must agree with the C library's for every four-digit year, leap
// centuries included.
TEST(FormatUtc100ns, AgreesWithTheCLibraryForFourDigitYears) {
    const std::int64_t first = -30610224000;  // 1000-01-01T00:00:00Z
    const std::int64_t last = 253402300799;   // 9999-12-31T23:59:59Z
    int compared = 0;
    // A step that is not a whole number of days, so times of day and month ends vary.
    for (std::int64_t seconds = first; seconds <= last; seconds += 3'155'693 + 7919) {
        const int ms = static_cast<int>((seconds / 7) % 1000 + 1000) % 1000;
        std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        char expected[64];
        const std::size_t n = std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &tm);
        std::snprintf(expected + n, sizeof expected - n, ".%03dZ", ms);
        ASSERT_EQ(format_utc_100ns(seconds * k100nsPerSecond + ms * 10'000), expected) << "seconds " << seconds;

        tm.tm_mon = 0;
        tm.tm_mday = 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        ASSERT_EQ(utc_year_start_seconds(seconds * k100nsPerSecond), static_cast<std::int64_t>(timegm(&tm)))
            << "seconds " << seconds;
        ++compared;
    }
    EXPECT_GT(compared, 80000);
}

// ---- utc_year_start_seconds ----

struct YearStartCase {
    const char* name;
    std::int64_t utc_100ns;
    std::optional<std::int64_t> expected;
};

class UtcYearStartTest : public testing::TestWithParam<YearStartCase> {};

TEST_P(UtcYearStartTest, GivesJanuaryFirstOfTheSameYear) {
    EXPECT_EQ(utc_year_start_seconds(GetParam().utc_100ns), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UtcYearStartTest,
    testing::Values(YearStartCase{"MidYear", 1740837909 * k100nsPerSecond, kYear2025},
                    YearStartCase{"ExactlyNewYear", kYear2024* k100nsPerSecond, kYear2024},
                    YearStartCase{"LastTickOfOldYear", kYear2024* k100nsPerSecond - 1, 1672531200},
                    YearStartCase{"Epoch", 0, 0}, YearStartCase{"BeforeEpoch", -14182980 * k100nsPerSecond, -31536000},
                    YearStartCase{"LastYearWithFourDigits", 253402300799 * k100nsPerSecond, 253370764800},
                    YearStartCase{"FiveDigitYear", 253402300800 * k100nsPerSecond, std::nullopt}),
    [](const testing::TestParamInfo<YearStartCase>& info) { return std::string(info.param.name); });

// ---- simulator_time_utc ----

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SimulatorTimeCase {
    const char* name;
    double zulu_sec;
    double local_sec;
    int day;
    std::int64_t year_start;
    std::optional<std::string> expected;
};

class SimulatorTimeTest : public testing::TestWithParam<SimulatorTimeCase> {};

TEST_P(SimulatorTimeTest, CombinesSimulatorDayAndTimeWithTheYear) {
    const SimulatorTimeCase& c = GetParam();
    EXPECT_EQ(simulator_time_utc(c.zulu_sec, c.local_sec, c.day, c.year_start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorTimeTest,
    testing::Values(
        // Local one hour ahead of UTC on day 31 (1 February, counted from 0).
        SimulatorTimeCase{"ZoneAheadOfUtc", 3600, 7200, 31, kYear2025, "2025-02-01T01:00:00.000Z"},
        // UTC is still on the previous evening: the offset wraps to +1 h.
        SimulatorTimeCase{"OffsetWrapsForward", 84600, 1800, 31, kYear2025, "2025-01-31T23:30:00.000Z"},
        // Local evening, UTC already past midnight: the offset wraps to -1 h.
        SimulatorTimeCase{"OffsetWrapsBackward", 1800, 84600, 31, kYear2025, "2025-02-02T00:30:00.000Z"},
        SimulatorTimeCase{"FirstInstantOfYear", 0, 0, 0, kYear2025, "2025-01-01T00:00:00.000Z"},
        SimulatorTimeCase{"LastDayOfLeapYear", 43200, 43200, 365, kYear2024, "2024-12-31T12:00:00.000Z"},
        // Day 365 of a common year is already the next year's first day.
        SimulatorTimeCase{"Day365OfCommonYear", 43200, 43200, 365, kYear2025, "2026-01-01T12:00:00.000Z"},
        SimulatorTimeCase{"TimesBeyondOneDayWrap", 90000, 93600, 10, kYear2025, "2025-01-11T01:00:00.000Z"},
        SimulatorTimeCase{"NegativeTimesWrap", -3600, -1800, 5, kYear2025, "2025-01-06T23:00:00.000Z"},
        SimulatorTimeCase{"MillisecondsRoundHalfAwayFromZero", 1.0625, 1.0625, 0, kYear2025,
                          "2025-01-01T00:00:01.063Z"},
        SimulatorTimeCase{"MillisecondRoundingCarriesIntoSeconds", 59.9996, 59.9996, 0, kYear2025,
                          "2025-01-01T00:01:00.000Z"},
        // The last day of 9999 still has four digits; a time past it has none to show.
        SimulatorTimeCase{"LastPrintableYear", 43200, 43200, 364, 253370764800, "9999-12-31T12:00:00.000Z"},
        SimulatorTimeCase{"PastTheLastPrintableYear", 43200, 43200, 365, 253370764800, std::nullopt},
        SimulatorTimeCase{"Day366", 3600, 3600, 366, kYear2024, std::nullopt},
        SimulatorTimeCase{"DayMinusOne", 3600, 3600, -1, kYear2025, std::nullopt},
        SimulatorTimeCase{"ZuluNaN", kNaN, 3600, 10, kYear2025, std::nullopt},
        SimulatorTimeCase{"LocalInfinite", 3600, kInf, 10, kYear2025, std::nullopt},
        SimulatorTimeCase{"ZuluNegativeInfinite", -kInf, 3600, 10, kYear2025, std::nullopt}),
    [](const testing::TestParamInfo<SimulatorTimeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk
