#pragma once
// In-process harness: the plug-in core linked with libsimhost, a scratch simulator root on disk,
// and a recorder in place of the network so nothing leaves the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include "loopback_socket.h"
#include "net/udp_endpoint.h"
#include "platform/udp_socket.h"
#include "plugin_state.h"
#include "simhost.h"
#include "xplm.h"

namespace corvisk::testing {

struct SentDatagram {
    std::string bytes;
    platform::Ipv4Address to;
};

inline std::vector<SentDatagram>& sent_datagrams() {
    static std::vector<SentDatagram> sent;
    return sent;
}

inline long record_datagram(const void* data, std::size_t size, const platform::Ipv4Address& to) {
    sent_datagrams().push_back({std::string(static_cast<const char*>(data), size), to});
    return static_cast<long>(size);
}

inline platform::Ipv4Address ipv4(const char* dotted, std::uint16_t port) {
    return {*platform::parse_ipv4(dotted), platform::host_to_net16(port)};
}

// The plug-in's view of a LoopbackSocket: 127.0.0.1 and its port, network byte order.
inline platform::Ipv4Address address_of(const LoopbackSocket& socket) {
    return ipv4("127.0.0.1", static_cast<std::uint16_t>(socket.port()));
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("corvisk-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        simhost::reset(profile_);
        // What lives as long as the library starts each test as at load, whatever ran before.
        library_state().weather = WeatherState{};
        library_state().input_sequence = 0;
        simhost::set_system_path(root_.string() + "/");
        sent_datagrams().clear();
        set_datagram_sender_for_testing(record_datagram);
    }

    void TearDown() override {
        set_fault_probe_for_testing(nullptr);
        if (started_) XPluginStop();
        // Whatever the test checked, the plug-in never did what the simulator forbids.
        EXPECT_EQ(simhost::violations(), std::vector<std::string>{});
        set_datagram_sender_for_testing(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Writes Resources/plugins/<folder>/<file> under the scratch root.
    std::filesystem::path write_config(const std::string& text, const std::string& folder = "Corvisk",
                                       const std::string& file = "corvisk.cfg") {
        auto dir = root_ / "Resources" / "plugins" / folder;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / file, std::ios::binary) << text;
        return dir / file;
    }

    // A configuration that keeps every test on loopback and off the default port.
    std::filesystem::path write_loopback_config(const std::string& extra = "") {
        return write_config("destination = 127.0.0.1\nport = 47911\nlisten_for_beacons = false\n" + extra);
    }

    // Listening on a port of its own, so datagrams from a LoopbackPeer reach this plug-in only.
    int write_listening_config(const std::string& extra = "") {
        int port = free_udp_port();
        write_config("destination = 127.0.0.1\nport = " + std::to_string(port) + "\n" + extra);
        return port;
    }

    int start() {
        char name[256] = {}, signature[256] = {}, description[256] = {};
        int result = XPluginStart(name, signature, description);
        started_ = true;
        name_ = name;
        signature_ = signature;
        description_ = description;
        return result;
    }

    void stop() {
        XPluginStop();
        started_ = false;
    }

    simhost::Profile profile_ = simhost::Profile::xp12;
    std::filesystem::path root_;
    bool started_ = false;
    std::string name_, signature_, description_;
};

// The running plug-in's state, as start built it.
inline PluginState& state() {
    PluginState* s = plugin_state();
    if (!s) throw std::logic_error("the plug-in is not started");
    return *s;
}
inline const PluginConfig& config() { return state().config; }
inline Network& network() { return *state().network; }
inline const UdpEndpoint& udp_endpoint() { return network().endpoint(); }
inline bool udp_socket_open() { return plugin_state() && network().endpoint().is_open(); }
inline const std::vector<TelemetryClient>& telemetry_clients() { return network().clients().clients(); }
inline void register_client(const platform::Ipv4Address& address) { network().register_client(address); }
inline void expire_clients() { network().expire_clients(); }
inline VyReapply& vy_reapply() { return state().vy_reapply; }
inline std::uint64_t telemetry_sequence() { return library_state().telemetry_sequence; }

// One datagram through the running plug-in's routes, as the receive pass hands it on: inside the
// flight-loop callback, where the simulator allows what the handlers do.
inline void handle_datagram(TextView datagram, const platform::Ipv4Address& sender) {
    simhost::as_flight_loop_callback([&] { network().handle_datagram(datagram, sender, state().routes); });
}
inline void dispatch_datagram(TextView datagram, const platform::Ipv4Address& sender) {
    simhost::as_flight_loop_callback([&] { network().dispatch_datagram(datagram, sender, state().routes); });
}
// Hands the datagram to the named route when the route table would pick that route for it, as the
// receive pass does; false (nothing done) when it would not.
inline bool route_to(std::string_view route_name, TextView datagram, const platform::Ipv4Address& sender) {
    const CommandRoute* route = find_command_route(state().routes, datagram);
    if (route == nullptr || route->name != route_name) return false;
    simhost::as_flight_loop_callback([&] { route->handle(CommandRequest{datagram, sender}); });
    return true;
}
inline void receive_and_dispatch() { network().receive_and_dispatch(state().routes); }

}  // namespace corvisk::testing
