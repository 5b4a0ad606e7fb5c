// What one tick costs the simulator's main thread: building the telemetry message (all 33 rows
// read twice, the weather block, the ceiling twice), the whole tick with sending stubbed out, and
// a receive pass that has a full share of commands to carry out.
// Run: build/linux/bench/tick_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>

#include "core/position_bindings.h"
#include "loopback_socket.h"
#include "net/receive.h"
#include "net/udp_endpoint.h"
#include "plugin_state.h"
#include "simhost.h"
#include "telemetry/message.h"
#include "xplm.h"

namespace {

long discard(const void*, std::size_t size, const corvisk::platform::Ipv4Address&) { return static_cast<long>(size); }

void BM_BuildTelemetryMessage(benchmark::State& state) {
    simhost::reset(simhost::Profile::xp12);
    corvisk::TelemetryBindings telemetry;
    corvisk::PositionBindings position;
    corvisk::WeatherSnapshot snapshot;
    corvisk::lookup_telemetry_field_handles(telemetry);
    corvisk::lookup_binding_table(corvisk::kTelemetryWeatherBindingTable, telemetry);
    corvisk::lookup_binding_table(corvisk::kPositionBindingTable, position);
    corvisk::lookup_binding_table(corvisk::kTelemetryClockBindingTable, telemetry);
    corvisk::note_telemetry_read_kinds(telemetry, position);
    const corvisk::TelemetryMessageTemplate message_template(corvisk::telemetry_fields());
    std::string message;
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        corvisk::build_telemetry_message(message, sequence, message_template, {telemetry, position, snapshot});
        benchmark::DoNotOptimize(message.data());
    }
    const std::size_t bytes = message.size();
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

// The worst ordinary receive pass: a full share of valid flight guidance commands waiting, each
// parsed, written to the simulator, logged and acknowledged (acknowledgements discarded).
void BM_ReceivePassOfFullShareOfCommands(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "corvisk-bench-root";
    fs::create_directories(root / "Resources/plugins/Corvisk");
    corvisk::testing::LoopbackSocket app;
    const int port = corvisk::testing::free_udp_port();
    std::ofstream(root / "Resources/plugins/Corvisk/corvisk.cfg")
        << "destination = 127.0.0.1\nbroadcast = false\nport = " << port << "\n";
    simhost::reset(simhost::Profile::xp12);
    simhost::set_system_path(root.string() + "/");
    corvisk::set_datagram_sender_for_testing(discard);
    char name[256], sig[256], desc[256];
    XPluginStart(name, sig, desc);
    const std::string command = R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":6500,)"
                                R"("targetSpeedKias":91,"verticalMode":"flc","headingMode":"heading",)"
                                R"("headingDegrees":270,"source":"bench"})";
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < corvisk::kMaxDatagramsPerPass; ++i) app.send_to(port, command);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        simhost::clear_log();
        state.ResumeTiming();
        corvisk::PluginState& plugin = *corvisk::plugin_state();
        plugin.network->receive_and_dispatch(plugin.routes);
    }
    XPluginStop();
    corvisk::set_datagram_sender_for_testing(nullptr);
    fs::remove_all(root);
}
BENCHMARK(BM_ReceivePassOfFullShareOfCommands)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
