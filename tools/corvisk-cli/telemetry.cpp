#include "corvisk-cli/telemetry.h"

#include <charconv>
#include <cmath>

#include "corvisk-cli/json_scan.h"

namespace corvisk::cli {

std::optional<TelemetrySample> parse_telemetry(std::string_view datagram) {
    if (find_top_level_member(datagram, "type")) return std::nullopt;
    TelemetrySample sample;
    sample.sequence = read_unsigned_member(datagram, "sequence");
    if (!sample.sequence) return std::nullopt;
    sample.latitude = read_number_member(datagram, "latitude");
    sample.longitude = read_number_member(datagram, "longitude");
    sample.altitude_ft = read_number_member(datagram, "altitudeFt");
    sample.groundspeed_kt = read_number_member(datagram, "groundspeedKt");
    sample.vertical_speed_fpm = read_number_member(datagram, "verticalSpeedFpm");
    sample.heading = read_number_member(datagram, "heading");
    sample.track = read_number_member(datagram, "track");
    sample.pitch_deg = read_number_member(datagram, "pitchDeg");
    sample.bank_deg = read_number_member(datagram, "bankDeg");
    return sample;
}

std::string format_rounded(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return "--";
    const double scale = std::pow(10.0, decimals);
    // The telemetry carries decimal text (8 places); rounding the scaled value rounds that decimal
    // as written rather than its nearest binary neighbour, which to_chars alone would do.
    double rounded = std::round(*value * scale) / scale;
    if (rounded == 0.0) rounded = 0.0;  // a -0.4 fpm sink is not worth a minus sign
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return "--";
    return std::string(buffer, end);
}

std::string format_watch_line(const TelemetrySample& sample, double rate_hz) {
    std::string vs = format_rounded(sample.vertical_speed_fpm, 0);
    // Climb gets an explicit sign so the column reads at a glance; zero gets none.
    if (vs != "--" && vs != "0" && vs.front() != '-') vs.insert(vs.begin(), '+');

    std::string line;
    line.reserve(128);
    line += "seq ";
    line += sample.sequence ? std::to_string(*sample.sequence) : std::string("--");
    line += "  lat " + format_rounded(sample.latitude, 5);
    line += " lon " + format_rounded(sample.longitude, 5);
    line += "  alt " + format_rounded(sample.altitude_ft, 0) + " ft";
    line += "  gs " + format_rounded(sample.groundspeed_kt, 0) + " kt";
    line += "  vs " + vs + " fpm";
    line += "  hdg " + format_rounded(sample.heading, 0);
    line += "  trk " + format_rounded(sample.track, 0);
    line += "  pitch " + format_rounded(sample.pitch_deg, 1);
    line += "  bank " + format_rounded(sample.bank_deg, 1);
    line += "  rate " + format_rounded(rate_hz, 1) + " Hz";
    return line;
}

void record_sample(RateWindow& window, const TelemetrySample& sample) {
    ++window.count;
    window.latest = sample;
}

std::optional<std::string> close_window(RateWindow& window, std::int64_t now_ns) {
    // A window of no length has no rate; keep collecting into it.
    if (now_ns <= window.start_ns) return std::nullopt;
    std::optional<std::string> line;
    if (window.latest) {
        const double seconds = static_cast<double>(now_ns - window.start_ns) / 1e9;
        line = format_watch_line(*window.latest, static_cast<double>(window.count) / seconds);
    }
    window = RateWindow{now_ns, 0, std::nullopt};
    return line;
}

}  // namespace corvisk::cli
