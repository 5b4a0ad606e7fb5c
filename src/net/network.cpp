#include "net/network.h"

#include <cstring>
#include <string>
#include <utility>

#include "net/command_ack.h"
#include "net/receive.h"
#include "platform/clock.h"

namespace corvisk {

Network::Network(const PluginConfig& config, const MonotonicClock& clock, UdpEndpoint endpoint)
    : config_(config),
      clock_(clock),
      endpoint_(std::move(endpoint)),
      senders_(config.accept_commands_from == "any"),
      receive_buffer_(kReceiveBufferSize) {}

void Network::acknowledge(const platform::Ipv4Address& to, bool ok, std::string_view detail) {
    if (!endpoint_.is_open()) return;
    const std::string text = format_command_ack(ok, detail);
    endpoint_.send(text.data(), text.size(), to);
}

void Network::register_client(const platform::Ipv4Address& address) {
    clients_.register_client(address, clock_.now_ns());
}

void Network::expire_clients() { clients_.expire(clock_.now_ns(), config_.client_timeout_seconds); }

void Network::send_telemetry(std::string_view message) {
    if (!endpoint_.is_open()) return;
    if (!clients_.empty()) {
        for (const TelemetryClient& client : clients_.clients()) endpoint_.send(message.data(), message.size(), client.address);
    } else if (config_.broadcast) {
        endpoint_.send(message.data(), message.size(), endpoint_.destination());
    }
}

void Network::dispatch_datagram(TextView datagram, const platform::Ipv4Address& sender,
                                std::span<const CommandRoute> routes) {
    if (const CommandRoute* route = find_command_route(routes, datagram)) {
        route->handle(CommandRequest{datagram, sender});
        return;
    }
    if (!is_beacon(datagram)) return;  // anything else is dropped quietly
    platform::Ipv4Address client = sender;
    client.port_be = platform::host_to_net16(static_cast<std::uint16_t>(parse_telemetry_port(datagram, config_.port)));
    register_client(client);
}

void Network::handle_datagram(TextView datagram, const platform::Ipv4Address& sender,
                              std::span<const CommandRoute> routes) {
    if (!senders_.accepted(sender)) {
        senders_.note_refused(sender, clock_.now_ns());
        return;
    }
    dispatch_datagram(datagram, sender, routes);
}

void Network::receive_and_dispatch(std::span<const CommandRoute> routes) {
    if (!config_.listen_for_beacons || !endpoint_.is_open()) return;
    std::memset(receive_buffer_.data(), 0, receive_buffer_.size());
    // Real time even under a host's virtual clock: the budget protects the simulator's frame.
    const std::int64_t pass_start = platform::steady_now_ns();
    for (int received = 0; received < kMaxDatagramsPerPass; ++received) {
        if (received > 0 && platform::steady_now_ns() - pass_start >= kReceivePassBudgetNs) break;
        platform::ReceiveResult r = endpoint_.socket().receive_from(receive_buffer_.data(), kReceiveBufferSize - 1);
        if (r.status == platform::ReceiveStatus::nothing_waiting || r.status == platform::ReceiveStatus::error) break;
        // A bounced earlier send (a departed client), an oversized or an empty datagram says
        // nothing about what else is queued: skip it and keep reading.
        if (r.status != platform::ReceiveStatus::datagram || r.size == 0) continue;
        receive_buffer_[r.size] = '\0';
        handle_datagram(TextView(receive_buffer_.data(), r.size), r.from, routes);
    }
    expire_clients();
}

}  // namespace corvisk
