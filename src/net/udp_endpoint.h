#pragma once
#include <cstddef>
#include <optional>
#include <span>

#include "core/config.h"
#include "platform/udp_socket.h"

namespace corvisk {

// The plug-in's one UDP socket and its two fixed peers. Opened at start, closed when the plug-in
// state that owns it goes (stop, or a start that failed part-way).
class UdpEndpoint {
public:
    UdpEndpoint() = default;
    UdpEndpoint(UdpEndpoint&&) noexcept = default;
    // Assigning over an open endpoint would end its library before closing its socket.
    UdpEndpoint& operator=(UdpEndpoint&&) = delete;

    bool is_open() const { return socket_.is_open(); }
    const platform::UdpSocket& socket() const { return socket_; }
    const platform::Ipv4Address& destination() const { return destination_; }  // telemetry with no client
    const platform::Ipv4Address& relay() const { return relay_; }  // the companion bridge

    // The one way out for every datagram (telemetry, acknowledgements, relay). Nothing is sent
    // while the socket is closed. Returns the bytes sent or -1.
    long send(const void* data, std::size_t size, const platform::Ipv4Address& to) const;
    // The same datagram to each address, in as few system calls as the platform allows.
    void send_to_each(const void* data, std::size_t size, std::span<const platform::Ipv4Address> to) const;

    void close();

private:
    friend UdpEndpoint open_udp_endpoint(const PluginConfig& config);

    std::optional<platform::SocketLibrary> library_;  // first: the socket closes before the library ends
    platform::UdpSocket socket_;
    platform::Ipv4Address destination_;
    platform::Ipv4Address relay_;
};

// Opens, configures and binds the socket and parses the two peer addresses; logs the summary.
// On failure (logged) the endpoint comes back closed.
UdpEndpoint open_udp_endpoint(const PluginConfig& config);

// Tests replace the network under every endpoint with a recorder, so default-broadcast behaviour is
// checked without a datagram leaving the machine. nullptr restores the real socket.
using DatagramSender = long (*)(const void* data, std::size_t size, const platform::Ipv4Address& to);
void set_datagram_sender_for_testing(DatagramSender sender);

}  // namespace corvisk
