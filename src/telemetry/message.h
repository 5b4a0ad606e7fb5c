#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace corvisk {

struct WeatherCeiling {
    double msl_ft = 0.0;
    double agl_ft = 0.0;
};

// Builds the tick's message into a buffer reused from tick to tick; advances the sequence.
const std::string& build_telemetry_message();
std::uint64_t telemetry_sequence();

std::string format_utc_now();
// "%Y-%m-%dT%H:%M:%S.mmmZ" of a UTC time given in 100 ns units since 1970; milliseconds are
// truncated (a time before 1970 still shows the instant it holds).
std::string format_utc_100ns(std::int64_t utc_100ns);

std::optional<std::string> compute_simulator_time_utc();
// The pure part: simulator clock values plus the UTC start of the system clock's year (seconds).
std::optional<std::string> simulator_time_utc(double zulu_sec, double local_sec, int day, std::int64_t year_start);
// 1 January 00:00:00 UTC of the year that `utc_100ns` falls in, as seconds since 1970; absent
// outside the four-digit years.
std::optional<std::int64_t> utc_year_start_seconds(std::int64_t utc_100ns);

std::optional<WeatherCeiling> compute_weather_ceiling();
// Appends the member "weather":{...} (key included) to `out`.
void write_weather_block(std::string& out);

}  // namespace corvisk
