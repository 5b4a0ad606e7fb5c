#include "net/network.h"

#include <string>
#include <utility>

#include "core/echo_text.h"
#include "core/log.h"
#include "net/command_ack.h"
#include "net/receive.h"
#include "platform/clock.h"
#include "platform/interfaces.h"

namespace corvisk {
namespace {

// Interfaces come and go (a VPN, a new Wi-Fi); looking again once a minute is plenty.
constexpr std::int64_t kPeerCheckRefreshNs = 60'000'000'000;
constexpr std::int64_t kClientLimitLogIntervalNs = 60'000'000'000;
constexpr std::int64_t kSuppressedReportIntervalNs = 10'000'000'000;

}  // namespace

Network::Network(const PluginConfig& config, const MonotonicClock& clock, UdpEndpoint endpoint)
    : config_(config),
      clock_(clock),
      endpoint_(std::move(endpoint)),
      senders_(config.accept_commands_from == "any"),
      receive_buffer_(kReceiveBufferSize) {
    refresh_peer_check(clock_.now_ns());
}

void Network::refresh_peer_check(std::int64_t now_ns) {
    std::uint16_t own_port_be = 0;
    if (endpoint_.is_open())
        if (auto local = endpoint_.socket().local_address()) own_port_be = local->port_be;
    peers_.update(platform::local_ipv4_interfaces(), own_port_be);
    peers_checked_at_ns_ = now_ns;
}

void Network::log(std::string_view line) {
    const std::int64_t now = clock_.now_ns();
    if (!log_budget_.take(now)) {
        log_budget_.count_suppressed();
        return;
    }
    // Room for the prefix, the line feed and the "..." of a cut; only what can show is escaped.
    constexpr std::size_t kTextBytes = kMaxNetworkLogLineBytes - kLogLineOverheadBytes - 3;
    log_message(bounded_echo(log_safe(line.substr(0, kTextBytes + 1)), kTextBytes));
}

void Network::reply(const platform::Ipv4Address& to, const CommandReply& reply) {
    if (!reply.log_line.empty()) log(reply.log_line);
    acknowledge(to, reply.ok, reply.detail);
    if (reply.register_sender) register_client(to);
}

void Network::report_suppressed_lines(std::int64_t now_ns) {
    if (!log_budget_.has_suppressed()) return;
    // Within the budget when it allows; during a flood that keeps it spent, every ten seconds anyway.
    if (!log_budget_.take(now_ns) && now_ns - suppressed_reported_at_ns_ < kSuppressedReportIntervalNs) return;
    suppressed_reported_at_ns_ = now_ns;
    log_message("Suppressed " + std::to_string(log_budget_.take_suppressed_count()) +
                " log lines about network input (more than " + std::to_string(LogBudget::kLinesPerSecond) +
                " a second).");
}

void Network::acknowledge(const platform::Ipv4Address& to, bool ok, std::string_view detail) {
    if (!endpoint_.is_open() || !peers_.answerable(to)) return;
    const std::string text = format_command_ack(ok, bounded_echo(detail, kMaxAckDetailBytes));
    endpoint_.send(text.data(), text.size(), to);
}

void Network::register_client(const platform::Ipv4Address& address) {
    if (!peers_.answerable(address)) return;
    const std::int64_t now = clock_.now_ns();
    const Registration registration =
        clients_.register_client(address, now, !peers_.is_this_computer(address.address_be));
    if (registration.outcome == Registration::Outcome::refreshed) return;
    log("Discovered iPad telemetry client " + format_endpoint(address) + ".");
    if (registration.outcome == Registration::Outcome::added) return;
    if (client_limit_logged_at_ns_ != 0 && now - client_limit_logged_at_ns_ < kClientLimitLogIntervalNs) return;
    client_limit_logged_at_ns_ = now;
    if (registration.outcome == Registration::Outcome::replaced_same_address) {
        log("Telemetry client limit of " + std::to_string(kMaxClientsPerAddress) + " per address reached for " +
            platform::format_ipv4(address.address_be) + "; " + format_endpoint(address) +
            " takes the place of the longest silent " + format_endpoint(registration.replaced) + ".");
    } else {
        log("Telemetry client limit of " + std::to_string(kMaxTelemetryClients) + " reached; " +
            format_endpoint(address) + " takes the place of the longest silent " +
            format_endpoint(registration.replaced) + ".");
    }
}

void Network::expire_clients() {
    for (const platform::Ipv4Address& address : clients_.expire(clock_.now_ns(), config_.client_timeout_seconds))
        log("iPad telemetry client timed out " + format_endpoint(address) + ".");
}

void Network::send_telemetry(std::string_view message) {
    if (!endpoint_.is_open()) return;
    if (!clients_.empty()) {
        client_addresses_.clear();
        for (const TelemetryClient& client : clients_.clients()) client_addresses_.push_back(client.address);
        endpoint_.send_to_each(message.data(), message.size(), client_addresses_);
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
        if (senders_.note_refused(sender, clock_.now_ns()))
            log("Ignored a datagram from " + platform::format_ipv4(sender.address_be) +
                ", which is outside the local network; set accept_commands_from = any to accept it.");
        return;
    }
    dispatch_datagram(datagram, sender, routes);
}

void Network::receive_and_dispatch(std::span<const CommandRoute> routes) {
    if (!config_.listen_for_beacons || !endpoint_.is_open()) return;
    if (clock_.now_ns() - peers_checked_at_ns_ >= kPeerCheckRefreshNs) refresh_peer_check(clock_.now_ns());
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
    report_suppressed_lines(clock_.now_ns());
}

}  // namespace corvisk
