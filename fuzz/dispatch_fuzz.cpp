// One datagram as the receive pass hands it over, through every command handler and the beacon
// check, with the plug-in started in the in-process simulator. Acknowledgements and telemetry go
// to a recorder, never onto the network. Every few inputs a tick runs, so armed follow-ups (the
// Vy reapply) and client expiry are exercised too. Anything the simulator records as a violation
// (a value that is not finite, a position off the globe) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "net/udp_endpoint.h"
#include "plugin_state.h"
#include "simhost.h"
#include "xplm.h"

namespace {

long discard(const void*, std::size_t size, const corvisk::platform::Ipv4Address&) {
    return static_cast<long>(size);
}

bool start_plugin() {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "corvisk-dispatch-fuzz";
    fs::create_directories(root / "Resources/plugins/Corvisk");
    // Listening off: the harness feeds datagrams itself, no socket is read.
    std::ofstream(root / "Resources/plugins/Corvisk/corvisk.cfg")
        << "destination = 127.0.0.1\nport = 47998\nlisten_for_beacons = false\n";
    // A readable AIRAC cycle, so that routes with an approach reach the simulator.
    fs::create_directories(root / "Custom Data");
    std::ofstream(root / "Custom Data/cycle_info.txt") << "AIRAC cycle    : 2401\n";
    simhost::reset(simhost::Profile::complete);
    simhost::set_system_path(root.string() + "/");
    corvisk::set_datagram_sender_for_testing(discard);
    char name[256], signature[256], description[256];
    XPluginStart(name, signature, description);
    XPluginEnable();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = start_plugin();
    static unsigned inputs = 0;
    (void)started;
    const corvisk::platform::Ipv4Address sender{corvisk::platform::host_to_net32(0x7F000001),
                                                corvisk::platform::host_to_net16(50000)};
    corvisk::PluginState& state = *corvisk::plugin_state();
    // As the receive pass does it: inside the flight-loop callback, where the simulator allows
    // what the handlers do.
    simhost::as_flight_loop_callback([&] {
        state.network->handle_datagram(std::string_view(reinterpret_cast<const char*>(data), size), sender,
                                       state.routes);
    });
    if (++inputs % 16 == 0) {
        simhost::advance(0.35);
        simhost::tick();
        simhost::clear_log();  // the log would grow without bound over millions of inputs
    }
    const std::vector<std::string> violations = simhost::violations();
    if (!violations.empty()) {
        std::fprintf(stderr, "simulator violation: %s\n", violations.front().c_str());
        std::abort();
    }
    return 0;
}
