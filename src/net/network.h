#pragma once
// Everything the plug-in keeps on the network side while it runs: the endpoint, the client
// registry, the sender check and the receive buffer. Command handlers answer through it.
#include <span>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/config.h"
#include "net/client_registry.h"
#include "net/command_route.h"
#include "net/sender_filter.h"
#include "net/udp_endpoint.h"

namespace corvisk {

class Network {
public:
    Network(const PluginConfig& config, const MonotonicClock& clock, UdpEndpoint endpoint);

    const UdpEndpoint& endpoint() const { return endpoint_; }
    const ClientRegistry& clients() const { return clients_; }

    // A command's acknowledgement to its source address and port, exactly as received. Nothing
    // while the socket is closed.
    void acknowledge(const platform::Ipv4Address& to, bool ok, std::string_view detail);
    // Adds or refreshes a telemetry client.
    void register_client(const platform::Ipv4Address& address);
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

private:
    const PluginConfig& config_;
    const MonotonicClock& clock_;
    UdpEndpoint endpoint_;
    ClientRegistry clients_;
    SenderFilter senders_;
    std::vector<char> receive_buffer_;
};

}  // namespace corvisk
