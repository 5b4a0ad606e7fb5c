#pragma once
#include <cstddef>

#include "platform/udp_socket.h"

namespace corvisk {

struct UdpEndpoint {
    platform::SocketHandle socket = platform::kInvalidSocket;
    platform::Ipv4Address destination;  // telemetry when no client is registered
    platform::Ipv4Address relay;        // the companion bridge, for pointer and gesture messages
};

const UdpEndpoint& udp_endpoint();
bool udp_socket_open();

// Opens, configures and binds the one socket and parses the two peer addresses; logs the summary.
bool open_udp_endpoint();
// Closes the socket and empties the client registry.
void close_udp_endpoint();

// The one way out for every datagram (telemetry, acknowledgements, relay). Nothing is sent while
// the socket is closed. Returns the bytes sent or -1.
long send_datagram(const void* data, std::size_t size, const platform::Ipv4Address& to);

// Tests replace the network under the endpoint with a recorder, so default-broadcast behaviour is
// checked without a datagram leaving the machine. nullptr restores the real socket.
using DatagramSender = long (*)(const void* data, std::size_t size, const platform::Ipv4Address& to);
void set_datagram_sender_for_testing(DatagramSender sender);

}  // namespace corvisk
