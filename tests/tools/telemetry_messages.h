#pragma once
#include <cstdint>
#include <string>

namespace corvisk::cli::test {

// A telemetry message in the plug-in's shape: compact, keys in the plug-in's order, numbers with
// eight decimals, the same keys again inside "values" (here with deliberately different numbers,
// so a reader that strays into the nested copy gets caught) and named as strings in "fields".
inline std::string plugin_telemetry_message(std::uint64_t sequence) {
    std::string m;
    m += R"({"connectedToXPlane":true,"status":"Streaming from X-Plane plugin",)";
    m += R"("lastUpdate":"2025-03-01T14:05:09.042Z","source":"xplane-plugin",)";
    m += R"("sequence":)" + std::to_string(sequence) + ",";
    m += R"("simulator_clock_schema":2,"simulator_time_utc":"2025-02-01T01:00:00.000Z",)";
    m += R"("latitude":47.45012000,"longitude":-122.30821000,"heading":271.20000000,)";
    m += R"("altitudeFt":3500.00000000,"groundspeedKt":120.00000000,"verticalSpeedFpm":-500.00000000,)";
    m += R"("track":270.00000000,"pitchDeg":2.10000000,"bankDeg":-5.00000000,"normalG":1.00000000,)";
    m += R"("weatherQnhPa":null,"weatherCeilingMslFt":null,"weatherCeilingAglFt":null,)";
    m += R"("weather":{"wind_direction_deg":270.00000000,"wind_speed_kt":10.00000000,"cloud_layers":[)";
    m += R"({"cover":"SCT","base_ft_msl":4000.00000000,"top_ft_msl":5000.00000000,"coverage_ratio":0.40000000}]},)";
    m += R"("values":{"simulator_time_utc":"2025-02-01T01:00:00.000Z","latitude":1.00000000,)";
    m += R"("longitude":2.00000000,"heading":3.00000000,"altitudeFt":4.00000000,"groundspeedKt":5.00000000,)";
    m += R"("verticalSpeedFpm":6.00000000,"track":7.00000000,"pitchDeg":8.00000000,"bankDeg":9.00000000},)";
    m +=
        R"("fields":[{"key":"latitude","label":"Latitude","unit":"deg","dataref":"sim/flightmodel/position/latitude"},)";
    m += R"({"key":"bankDeg","label":"Bank","unit":"deg","dataref":"sim/flightmodel/position/phi"}]})";
    return m;
}

// The line the watcher prints for plugin_telemetry_message, up to the rate.
inline std::string plugin_telemetry_line_before_rate(std::uint64_t sequence) {
    return "seq " + std::to_string(sequence) +
           "  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs -500 fpm  hdg 271  trk 270  pitch 2.1  bank "
           "-5.0  wx --C --inHg 270/10kt --sm  rate ";
}

}  // namespace corvisk::cli::test
