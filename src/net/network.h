#pragma once
// Everything the plug-in keeps on the network side while it runs: the endpoint, the client
// registry, the sender check and the receive buffer. Command handlers answer through it.
#include <span>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/config.h"
#include "net/client_registry.h"
#include "net/command_reply.h"
#include "net/command_route.h"
#include "net/log_budget.h"
#include "net/peer_check.h"
#include "net/sender_filter.h"
#include "net/udp_endpoint.h"

namespace corvisk {

// A detail far longer than any the plug-in writes; with JSON escaping at its worst (six bytes a
// byte) the acknowledgement still stays well under a datagram's 64 KB.
inline constexpr std::size_t kMaxAckDetailBytes = 4096;
// Lines that outside input causes go into the simulator's own log: short, whatever was sent.
inline constexpr std::size_t kMaxNetworkLogLineBytes = 512;

class Network {
public:
    Network(const PluginConfig& config, const MonotonicClock& clock, UdpEndpoint endpoint);

    const UdpEndpoint& endpoint() const { return endpoint_; }
    const ClientRegistry& clients() const { return clients_; }

    // A command's answer to its source address and port, exactly as received: its log line, its
    // acknowledgement, then the sender registered, as the reply says.
    void reply(const platform::Ipv4Address& to, const CommandReply& reply);
    // A command's acknowledgement alone (reply() is how commands answer). Its detail is cut at
    // kMaxAckDetailBytes, so an acknowledgement always fits a datagram. Nothing while the socket is
    // closed, and nothing to an address no one may be answered at (a broadcast or multicast
    // address, the unspecified address, port 0, the plug-in's own endpoint).
    void acknowledge(const platform::Ipv4Address& to, bool ok, std::string_view detail);
    // Adds or refreshes a telemetry client; never one of the addresses above.
    void register_client(const platform::Ipv4Address& address);
    // A log line that network input caused: within the shared budget, else counted as suppressed;
    // its control bytes shown escaped and the whole line (prefix and line feed too) at most
    // kMaxNetworkLogLineBytes.
    void log(std::string_view line);
    // Drops every client silent for longer than the configured timeout (the end of every pass).
    void expire_clients();

    // One datagram to each registered client in registry order; with none, to the configured
    // destination when "broadcast" is on; otherwise nowhere. Nothing while the socket is closed.
    void send_telemetry(std::string_view message);

    // First step of every tick: drain the socket (within the bounds below), hand each datagram to
    // its command route or the beacon check, then expire silent clients.
    void receive_and_dispatch(std::span<const CommandRoute> routes);
    // One received datagram: senders outside the accepted ranges are dropped (and noted); the
    // rest go to dispatch_datagram.
    void handle_datagram(TextView datagram, const platform::Ipv4Address& sender, std::span<const CommandRoute> routes);
    // The first route that recognises the datagram takes it; one that none takes is checked for
    // beacon tokens.
    void dispatch_datagram(TextView datagram, const platform::Ipv4Address& sender, std::span<const CommandRoute> routes);

    const PeerCheck& peers() const { return peers_; }

private:
    void refresh_peer_check(std::int64_t now_ns);
    void report_suppressed_lines(std::int64_t now_ns);

    const PluginConfig& config_;
    const MonotonicClock& clock_;
    UdpEndpoint endpoint_;
    ClientRegistry clients_;
    SenderFilter senders_;
    PeerCheck peers_;
    std::int64_t peers_checked_at_ns_ = 0;
    LogBudget log_budget_;
    std::int64_t suppressed_reported_at_ns_ = 0;
    std::int64_t client_limit_logged_at_ns_ = 0;
    std::vector<char> receive_buffer_;
    std::vector<platform::Ipv4Address> client_addresses_;  // the tick's send list, reused
};

}  // namespace corvisk
