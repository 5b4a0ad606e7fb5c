// What the weather subsystem costs the simulator's main thread: a full radar frame (48 cells and
// 8 cloud fields) read, ordered and committed with its envelope and one weather update, the
// envelope check every tick makes while radar weather is active, and a METAR sync. Each is shown
// next to the same run's plain tick.
// Run: build/linux/bench/weather_bench
#include <benchmark/benchmark.h>

#include <string>

#include "plugin_state.h"
#include "started_plugin.h"
#include "simhost.h"
#include "weather/radar_envelope.h"
#include "xplm.h"

namespace {

using corvisk::bench::StartedPlugin;

constexpr char kMetar[] =
    R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"KNUQ","altimeter_in_hg":29.92,)"
    R"("wind_direction_deg_true":270,"wind_speed_kt":12,"temperature_c":15,"dewpoint_c":10,"visibility_sm":10,)"
    R"("cloud_layers":[{"base_ft_msl":5000,"coverage":0.2},{"base_ft_msl":25000,"coverage":0.75}]})";

// 48 cells spread around the aircraft and 8 cloud fields; `level` varies per frame so every frame
// differs from the active one.
std::string full_frame(int level) {
    std::string cells, fields;
    for (int i = 0; i < 48; ++i) {
        cells += std::string(i ? "," : "") + R"({"lat":)" + std::to_string(37.0 + 0.02 * i) +
                 R"(,"lon":-122.05,"level":)" + std::to_string(level + i % 3) +
                 R"(,"radiusNm":8,"lightningConfidence":0.2,"distanceNm":3,"bearingDeg":10})";
    }
    for (int i = 0; i < 8; ++i)
        fields += std::string(i ? "," : "") + R"({"lat":)" + std::to_string(36.5 + 0.1 * i) + R"(,"lon":-121.5})";
    return R"({"type":"corvisk.sim.radar_weather_sync","manualTrigger":true,"cells":[)" + cells +
           R"(],"cloudFields":[)" + fields + "]}";
}

void BM_Tick(benchmark::State& state) {
    StartedPlugin plugin("corvisk-weather-bench");
    for (auto _ : state) benchmark::DoNotOptimize(simhost::tick());
}
BENCHMARK(BM_Tick);

void BM_RadarFrameOf56RecordsCommitted(benchmark::State& state) {
    StartedPlugin plugin("corvisk-weather-bench");
    plugin.dispatch(kMetar);
    const std::string frames[] = {full_frame(1), full_frame(2)};
    int n = 0;
    for (auto _ : state) {
        plugin.dispatch(frames[n++ % 2]);
        state.PauseTiming();
        simhost::clear_log();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RadarFrameOf56RecordsCommitted)->Unit(benchmark::kMicrosecond);

// The envelope step of every tick while 56 records are active and nothing changes.
void BM_EnvelopeCheckWithFullRadar(benchmark::State& state) {
    StartedPlugin plugin("corvisk-weather-bench");
    plugin.dispatch(kMetar);
    plugin.dispatch(full_frame(3));
    corvisk::WeatherContext context = corvisk::weather_context(*corvisk::plugin_state());
    for (auto _ : state) corvisk::radar_envelope_tick(context, *corvisk::plugin_state()->network);
}
BENCHMARK(BM_EnvelopeCheckWithFullRadar);

void BM_MetarSyncApplied(benchmark::State& state) {
    StartedPlugin plugin("corvisk-weather-bench");
    std::string manual = kMetar;
    manual.insert(manual.size() - 1, R"(,"manualTrigger":true)");
    for (auto _ : state) {
        plugin.dispatch(manual);
        state.PauseTiming();
        simhost::clear_log();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MetarSyncApplied)->Unit(benchmark::kMicrosecond);

// The worst a single datagram can ask of the receive pass: 64 KB of empty elements in the arrays
// the weather commands read (about 21,000 each). Compare with the ordinary METAR sync and radar
// frame above, and with the receive pass's 5 ms budget.
std::string empty_elements(std::size_t bytes) {
    std::string out;
    while (out.size() + 3 < bytes) out += out.empty() ? "{}" : ",{}";
    return out;
}

std::string worst_datagram(std::int64_t which) {
    constexpr std::size_t kElementBytes = 63'000;
    switch (which) {
        case 0:
            return R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"KNUQ","manualTrigger":true,"qnh_hpa":1010,)"
                   R"("cloud_layers":[)" + empty_elements(kElementBytes) + "]}";
        case 1:
            return R"({"type":"corvisk.sim.radar_weather_sync","manualTrigger":true,"cells":[)" +
                   empty_elements(kElementBytes) + "]}";
        case 2: {
            // As many valid waypoints as fit: each is read before the count is refused.
            std::string waypoints;
            while (waypoints.size() < kElementBytes) waypoints += std::string(waypoints.empty() ? "" : ",") +
                                                                   R"({"id":"A","lat":0,"lon":0})";
            return R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)" + waypoints + "]}";
        }
        default:
            return R"({"type":"corvisk.sim.load_flight_plan","waypoints":[{"id":"A","lat":0,"lon":0},)"
                   R"({"id":"B","lat":1,"lon":1}],"approachAirport":"KSFO","approachProcedure":"I28L",)"
                   R"("approachRunway":"RW28L","approachAltitudeConstraints":[)" +
                   empty_elements(kElementBytes) + "]}";
    }
}

void BM_WorstDatagram(benchmark::State& state) {
    StartedPlugin plugin("corvisk-weather-bench");
    const std::string datagram = worst_datagram(state.range(0));
    for (auto _ : state) {
        plugin.dispatch(datagram);
        state.PauseTiming();
        simhost::clear_log();
        simhost::advance(6.0);  // past the commit window, so every run does the same work
        state.ResumeTiming();
    }
    const char* labels[] = {"METAR, empty cloud layers", "radar, empty cells", "route, tiny waypoints",
                            "approach, empty altitude targets"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["datagram_bytes"] = static_cast<double>(datagram.size());
}
BENCHMARK(BM_WorstDatagram)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
