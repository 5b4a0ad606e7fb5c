// What loading flight plans costs the simulator's main thread: the worst retry of queued guidance
// (100 altitude targets against two full plans, nothing found), a 100-waypoint route loaded entry
// by entry (against a few entries, and against a database of X-Plane's size, where the lookups are
// spread over ticks: the worst tick is the figure that matters), and the AIRAC cycle read from a
// large airway file in blocks against reading it whole.
// Each is compared with the same run's plain tick, so the figures read as "ticks' worth".
// Run: build/linux/bench/flight_plan_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "flightplan/airac_cycle.h"
#include "flightplan/load_flight_plan.h"
#include "flightplan/pending_guidance.h"
#include "platform/file.h"
#include "plugin_state.h"
#include "started_plugin.h"
#include "simhost.h"
#include "xplm.h"

namespace {

namespace fs = std::filesystem;

using corvisk::bench::StartedPlugin;

// One route request handled, then its lookups carried on tick by tick with the tick's budget, as
// the flight loop does; the longest of those calls and how many there were.
struct RouteLoadTicks {
    double worst_ms = 0.0;
    int ticks = 0;
};
RouteLoadTicks load_route_as_the_ticks_do(corvisk::PluginState& s, const std::string& message) {
    using Clock = std::chrono::steady_clock;
    const corvisk::CommandRoute* route = corvisk::find_command_route(s.routes, message);
    const corvisk::platform::Ipv4Address sender{0x0100007F, 0x3930};
    RouteLoadTicks result;
    Clock::time_point start = Clock::now();
    route->handle(corvisk::CommandRequest{message, sender});
    corvisk::LoadFlightPlanContext context = corvisk::load_flight_plan_context(s);
    do {
        corvisk::continue_route_load(context, corvisk::WorkBudget::starting_now(corvisk::kRouteSearchBudgetNs));
        const Clock::time_point end = Clock::now();
        result.worst_ms = std::max(result.worst_ms, std::chrono::duration<double, std::milli>(end - start).count());
        ++result.ticks;
        start = Clock::now();
    } while (s.pending_route);
    return result;
}

// Waypoint i of the benchmark routes: a fix or a VOR a little north of the one before.
simhost::Navaid route_navaid(int i) {
    simhost::Navaid navaid;
    navaid.type = i % 2 ? xplm_Nav_VOR : xplm_Nav_Fix;
    navaid.id = "W" + std::to_string(i);
    navaid.latitude = 40.0f + 0.05f * static_cast<float>(i);
    navaid.longitude = -120.0f;
    return navaid;
}

void BM_Tick(benchmark::State& state) {
    StartedPlugin plugin("corvisk-flight-plan-bench");
    for (auto _ : state) benchmark::DoNotOptimize(simhost::tick());
}
BENCHMARK(BM_Tick);

// Both searched plans full of navaid entries, and 100 altitude targets, a direct-to and an active
// leg that none of them carries: the most one attempt can cost, made on every frame until the
// give-up time.
void BM_PendingGuidanceWorstAttempt(benchmark::State& state) {
    StartedPlugin plugin("corvisk-flight-plan-bench");
    std::vector<simhost::FmsEntry> entries;
    for (int i = 0; i < simhost::kFmsMaxEntries; ++i) {
        simhost::Navaid navaid;
        navaid.type = xplm_Nav_Fix;
        navaid.id = "FIX" + std::to_string(i);
        navaid.latitude = 40.0f + 0.01f * static_cast<float>(i);
        navaid.longitude = -120.0f;
        const XPLMNavRef ref = simhost::add_navaid(navaid);
        entries.push_back({xplm_Nav_Fix, navaid.id, ref, 0, navaid.latitude, navaid.longitude});
    }
    simhost::set_fms_entries(xplm_Fpl_Pilot_Primary, entries);
    simhost::set_fms_entries(xplm_Fpl_Pilot_Approach, entries);
    std::vector<corvisk::AltitudeConstraint> constraints;
    for (std::size_t i = 0; i < corvisk::kMaxAltitudeConstraints; ++i)
        constraints.push_back({{"NOPE" + std::to_string(i), "", 10.0, 10.0}, 3000, ""});
    const corvisk::PendingGuidance worst = corvisk::make_pending_guidance(
        corvisk::RouteWaypoint{"NOPE", "", 10, 10}, corvisk::RouteWaypoint{"NADA", "", 11, 11}, constraints, 0);
    corvisk::PluginState& s = plugin.state();
    for (auto _ : state) {
        state.PauseTiming();
        s.pending_guidance = worst;
        state.ResumeTiming();
        corvisk::resolve_pending_guidance(s.pending_guidance, s.fms_api, 1'000'000'000);
    }
    // Two targets searched in both plans, and both plans read once for all the altitude targets.
    state.counters["entry_reads"] = static_cast<double>((2 * 2 + 2) * entries.size());
    state.counters["targets"] = static_cast<double>(constraints.size());
}
BENCHMARK(BM_PendingGuidanceWorstAttempt)->Unit(benchmark::kMicrosecond);

// The largest route the FMS takes, every waypoint a navaid to be searched for.
void BM_LoadRouteOfOneHundredWaypoints(benchmark::State& state) {
    StartedPlugin plugin("corvisk-flight-plan-bench");
    std::string waypoints;
    for (int i = 0; i < 100; ++i) {
        const simhost::Navaid navaid = route_navaid(i);
        simhost::add_navaid(navaid);
        waypoints += std::string(i ? "," : "") + R"({"id":")" + navaid.id + R"(","latitude":)" +
                     std::to_string(navaid.latitude) + R"(,"longitude":-120})";
    }
    const std::string message = R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)" + waypoints + "]}";
    corvisk::PluginState& s = plugin.state();
    for (auto _ : state) {
        load_route_as_the_ticks_do(s, message);
        state.PauseTiming();
        simhost::clear_log();
        state.ResumeTiming();
    }
    state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_LoadRouteOfOneHundredWaypoints)->Unit(benchmark::kMicrosecond);

// The same route against 100,000 database entries, X-Plane's order of size: each waypoint is one
// linear search of the simulator's. The argument is how many waypoints have a nearer entry whose ID
// only contains theirs (as KSEA is nearer some points than the SEA VOR), each costing a walk of
// its kind's entries besides. The time is the whole load's, over all its ticks; "worst_tick_ms" is
// the longest any one tick gave it (the goal: under 5 ms), "ticks" how many it took.
void BM_LoadRouteAgainstAFullDatabase(benchmark::State& state) {
    StartedPlugin plugin("corvisk-flight-plan-bench");
    constexpr int kDatabaseSize = 100'000;
    constexpr int kWaypoints = 100;
    const auto decoyed = static_cast<int>(state.range(0));
    int added = 0;
    std::string waypoints;
    for (int i = 0; i < kWaypoints; ++i) {
        const simhost::Navaid navaid = route_navaid(i);
        simhost::add_navaid(navaid);
        ++added;
        if (i < decoyed) {
            simhost::Navaid decoy = navaid;
            decoy.type = xplm_Nav_Airport;
            decoy.id = "K" + navaid.id;
            decoy.longitude = -120.001f;
            simhost::add_navaid(decoy);
            ++added;
        }
        // The app gives the point a little off the navaid, nearer the decoy.
        waypoints += std::string(i ? "," : "") + R"({"id":")" + navaid.id + R"(","latitude":)" +
                     std::to_string(navaid.latitude) + R"(,"longitude":-120.0009})";
    }
    simhost::add_generated_navaids(kDatabaseSize - added);
    const std::string message = R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)" + waypoints + "]}";
    corvisk::PluginState& s = plugin.state();
    RouteLoadTicks worst;
    for (auto _ : state) {
        const RouteLoadTicks load = load_route_as_the_ticks_do(s, message);
        worst.worst_ms = std::max(worst.worst_ms, load.worst_ms);
        worst.ticks = std::max(worst.ticks, load.ticks);
        state.PauseTiming();
        simhost::clear_log();
        state.ResumeTiming();
    }
    state.counters["worst_tick_ms"] = worst.worst_ms;
    state.counters["ticks"] = worst.ticks;
    // Every waypoint must have been found, or the figure measures the wrong thing.
    int matched = 0;
    for (const simhost::FmsEntry& e : simhost::fms_entries(xplm_Fpl_Pilot_Primary))
        if (e.type != xplm_Nav_LatLon) ++matched;
    if (matched != kWaypoints) state.SkipWithError("not every waypoint matched its navaid");
    state.counters["database"] = static_cast<double>(simhost::navaids().size());
    state.counters["decoyed"] = static_cast<double>(decoyed);
}
BENCHMARK(BM_LoadRouteAgainstAFullDatabase)->Arg(0)->Arg(5)->Arg(100)->Unit(benchmark::kMillisecond);

// A 32 MB airway file with its cycle in the header, as shipped: read in blocks up to the cycle,
// against reading the whole file and searching it.
fs::path large_airway_file() {
    const fs::path path = fs::temp_directory_path() / "corvisk-bench-airac" / "Custom Data" / "earth_awy.dat";
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << "I\n1100 Version - data cycle 2412, build 20241128, metadata AwyXP1100. Copyright.\n";
        const std::string line = "ABCDE K1 11 FGHIJ K1 11 N 1 180 450 J501\n";
        for (std::size_t written = 0; written < 32u * 1024 * 1024; written += line.size()) out << line;
    }
    return path;
}

void BM_AiracCycleInBlocks(benchmark::State& state) {
    const fs::path file = large_airway_file();
    const std::string root = file.parent_path().parent_path().string() + "/";
    for (auto _ : state) benchmark::DoNotOptimize(corvisk::read_airac_cycle(root));
}
BENCHMARK(BM_AiracCycleInBlocks)->Unit(benchmark::kMicrosecond);

void BM_AiracCycleWholeFile(benchmark::State& state) {
    const fs::path file = large_airway_file();
    for (auto _ : state) {
        const auto read = corvisk::platform::read_config_file(file.string(), 64u * 1024 * 1024);
        benchmark::DoNotOptimize(corvisk::find_cycle_in_text(read.content));
    }
}
BENCHMARK(BM_AiracCycleWholeFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
