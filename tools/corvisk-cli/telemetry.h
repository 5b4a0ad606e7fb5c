#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvisk::cli {

// The values a watcher shows from one telemetry message; absent when the message lacks the key
// or carries null.
struct TelemetrySample {
    std::optional<std::uint64_t> sequence;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitude_ft;
    std::optional<double> groundspeed_kt;
    std::optional<double> vertical_speed_fpm;
    std::optional<double> heading;
    std::optional<double> track;
    std::optional<double> pitch_deg;
    std::optional<double> bank_deg;
    // From the top-level "weather" object (not the aircraft's "weatherTemperatureC" and kin).
    std::optional<double> temperature_c;
    std::optional<double> altimeter_in_hg;
    std::optional<double> wind_direction_deg;
    std::optional<double> wind_speed_kt;
    std::optional<double> visibility_sm;
};

// Reads a datagram as a telemetry message. Telemetry is a JSON object with a numeric top-level
// "sequence" and no top-level "type": acknowledgements, beacons and commands all name their
// "type", and pointer messages that also count a "sequence" do too. Anything else is absent.
std::optional<TelemetrySample> parse_telemetry(std::string_view datagram);

// Fixed notation with `decimals` digits, halves rounded away from zero on the decimal value (so
// 2.25 shows as 2.3, as a pilot would round it), never "-0"; "--" when absent.
std::string format_rounded(std::optional<double> value, int decimals);

// One watch line: the sample and the achieved message rate, for example
// "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270
//  pitch 2.1  bank -5.0  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz" (one line). Absent values
// show as "--".
std::string format_watch_line(const TelemetrySample& sample, double rate_hz);

// Telemetry seen since `start_ns` (a monotonic clock): how many messages and the latest one.
struct RateWindow {
    std::int64_t start_ns = 0;
    std::uint64_t count = 0;
    std::optional<TelemetrySample> latest;
};

void record_sample(RateWindow& window, const TelemetrySample& sample);

// Ends the window at `now_ns`: the line for its latest message with the rate over the window's
// actual length, or absent when no telemetry arrived. The next window starts at `now_ns`, so no
// message falls between two windows.
std::optional<std::string> close_window(RateWindow& window, std::int64_t now_ns);

}  // namespace corvisk::cli
