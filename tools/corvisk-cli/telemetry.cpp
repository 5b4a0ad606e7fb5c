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
    // Its members are read inside the object only; a null or missing object leaves them absent.
    if (const auto weather = find_top_level_member(datagram, "weather")) {
        sample.temperature_c = read_number_member(*weather, "temperature_c");
        sample.altimeter_in_hg = read_number_member(*weather, "altimeter_in_hg");
        sample.wind_direction_deg = read_number_member(*weather, "wind_direction_deg");
        sample.wind_speed_kt = read_number_member(*weather, "wind_speed_kt");
        sample.visibility_sm = read_number_member(*weather, "visibility_sm");
    }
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
    std::string wind_from = format_rounded(sample.wind_direction_deg, 0);
    // Three digits, as winds are written in a METAR ("050/12kt").
    if (wind_from != "--" && wind_from.front() != '-' && wind_from.size() < 3)
        wind_from.insert(0, 3 - wind_from.size(), '0');

    std::string line;
    line.reserve(160);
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
    line += "  wx " + format_rounded(sample.temperature_c, 0) + "C";
    line += " " + format_rounded(sample.altimeter_in_hg, 2) + "inHg";
    line += " " + wind_from + "/" + format_rounded(sample.wind_speed_kt, 0) + "kt";
    line += " " + format_rounded(sample.visibility_sm, 1) + "sm";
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
