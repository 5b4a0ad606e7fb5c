#include "net/receive.h"

#include <array>
#include <cstring>

#include "core/config.h"
#include "flightplan/final_approach.h"
#include "flightplan/load_flight_plan.h"
#include "guidance/flight_guidance.h"
#include "net/client_registry.h"
#include "net/command_handler.h"
#include "net/sender_filter.h"
#include "net/udp_endpoint.h"
#include "platform/clock.h"
#include "weather/weather_commands.h"

namespace corvisk {
namespace {

constexpr std::size_t kReceiveBufferSize = 65536;
constexpr std::size_t kMaxDatagramSize = kReceiveBufferSize - 1;  // room for the NUL
std::array<char, kReceiveBufferSize> g_receive_buffer;

// The order matters: type texts overlap ("radar_weather_sync" contains "weather_sync").
constexpr CommandHandler kCommandHandlers[] = {
    handle_set_flight_guidance, handle_force_weather_update, handle_radar_weather_sync,
    handle_weather_sync,        handle_setup_final,          handle_load_flight_plan,
};

constexpr std::string_view kBeaconTokens[] = {
    "CORVISK_BEACON", "PELLMOOR_BEACON", "CorviskBeacon", "PellmoorBeacon",
    "\"type\":\"corvisk.beacon\"", "\"type\":\"pellmoor.beacon\"",
};

bool is_beacon(TextView datagram) {
    for (std::string_view token : kBeaconTokens)
        if (datagram.find(token) != TextView::npos) return true;
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int parse_telemetry_port(TextView datagram) {
    const int configured = config().port;
    std::size_t at = datagram.find("telemetry_port");
    if (at == TextView::npos) return configured;
    std::size_t separator = datagram.find_first_of(":=", at + std::string_view("telemetry_port").size());
    if (separator == TextView::npos) return configured;
    std::size_t digit = separator + 1;
    while (digit < datagram.size() && !is_digit(datagram[digit])) ++digit;
    if (digit >= datagram.size()) return configured;
    // Saturating: a long digit run must not wrap into a valid-looking port.
    long value = 0;
    for (std::size_t i = digit; i < datagram.size() && is_digit(datagram[i]); ++i) {
        value = value * 10 + (datagram[i] - '0');
        if (value > 65535) return configured;
    }
    return value >= 1 ? static_cast<int>(value) : configured;
}

void dispatch_datagram(TextView datagram, const platform::Ipv4Address& sender) {
    for (CommandHandler handler : kCommandHandlers)
        if (handler(datagram, sender)) return;
    if (!is_beacon(datagram)) return;  // anything else is dropped quietly
    platform::Ipv4Address client = sender;
    client.port_be = platform::host_to_net16(static_cast<std::uint16_t>(parse_telemetry_port(datagram)));
    register_client(client);
}

void handle_datagram(TextView datagram, const platform::Ipv4Address& sender) {
    if (!sender_accepted(sender)) {
        note_refused_sender(sender);
        return;
    }
    dispatch_datagram(datagram, sender);
}

void receive_and_dispatch() {
    if (!config().listen_for_beacons || !udp_socket_open()) return;
    std::memset(g_receive_buffer.data(), 0, g_receive_buffer.size());
    // Real time even under a host's virtual clock: the budget protects the simulator's frame.
    const std::int64_t pass_start = platform::steady_now_ns();
    for (int received = 0; received < kMaxDatagramsPerPass; ++received) {
        if (received > 0 && platform::steady_now_ns() - pass_start >= kReceivePassBudgetNs) break;
        platform::ReceiveResult r =
            platform::udp_receive_from(udp_endpoint().socket, g_receive_buffer.data(), kMaxDatagramSize);
        if (r.status == platform::ReceiveStatus::nothing_waiting || r.status == platform::ReceiveStatus::error) break;
        // A bounced earlier send (a departed client), an oversized or an empty datagram says
        // nothing about what else is queued: skip it and keep reading.
        if (r.status != platform::ReceiveStatus::datagram || r.size == 0) continue;
        g_receive_buffer[r.size] = '\0';
        handle_datagram(TextView(g_receive_buffer.data(), r.size), r.from);
    }
    expire_clients();
}

}  // namespace corvisk
