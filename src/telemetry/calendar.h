#pragma once
// The UTC calendar of the telemetry clock: our own days-from-civil arithmetic, because timegm and
// gmtime_r are missing or differ on mingw, and the two builds must print the same text for the
// same instant.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvisk {

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in a fixed buffer, so a tick builds its times without allocating.
struct TimeText {
    std::array<char, 48> chars{};
    std::size_t size = 0;
    std::string_view view() const { return {chars.data(), size}; }
};

// A UTC time given in 100 ns units since 1970; milliseconds are truncated (a time before 1970
// still shows the instant it holds).
TimeText utc_text_100ns(std::int64_t utc_100ns);
std::string format_utc_100ns(std::int64_t utc_100ns);

// The simulator's "now": day of year and time of day from the simulator clock values, the year
// from `year_start` (the UTC start of the system clock's year, seconds since 1970). Absent for a
// clock the text form cannot show.
std::optional<TimeText> simulator_time_text(double zulu_sec, double local_sec, int day, std::int64_t year_start);
std::optional<std::string> simulator_time_utc(double zulu_sec, double local_sec, int day, std::int64_t year_start);

// 1 January 00:00:00 UTC of the year that `utc_100ns` falls in, as seconds since 1970; absent
// outside the four-digit years.
std::optional<std::int64_t> utc_year_start_seconds(std::int64_t utc_100ns);

}  // namespace corvisk
