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

}  // namespace

BENCHMARK_MAIN();
