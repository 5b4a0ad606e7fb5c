// What one tick costs the simulator's main thread: building the telemetry message (all 33 rows
// read twice, the weather block, the ceiling twice) and the whole tick with sending stubbed out.
// Run: build/linux/bench/telemetry_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/bindings.h"
#include "net/udp_endpoint.h"
#include "simhost.h"
#include "telemetry/message.h"
#include "xplm.h"

namespace {

long discard(const void*, std::size_t size, const corvisk::platform::Ipv4Address&) { return static_cast<long>(size); }

void BM_BuildTelemetryMessage(benchmark::State& state) {
    simhost::reset(simhost::Profile::xp12);
    corvisk::lookup_bindings();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string& message = corvisk::build_telemetry_message();
        bytes = message.size();
        benchmark::DoNotOptimize(message.data());
    }
    state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildTelemetryMessage);

void BM_Tick(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "corvisk-bench-root";
    fs::create_directories(root / "Resources/plugins/Corvisk");
    std::ofstream(root / "Resources/plugins/Corvisk/corvisk.cfg")
        << "destination = 127.0.0.1\nport = 47999\nlisten_for_beacons = false\n";
    simhost::reset(simhost::Profile::xp12);
    simhost::set_system_path(root.string() + "/");
    corvisk::set_datagram_sender_for_testing(discard);
    char name[256], sig[256], desc[256];
    XPluginStart(name, sig, desc);
    for (auto _ : state) benchmark::DoNotOptimize(simhost::tick());
    XPluginStop();
    corvisk::set_datagram_sender_for_testing(nullptr);
    fs::remove_all(root);
}
BENCHMARK(BM_Tick);

}  // namespace

BENCHMARK_MAIN();
