#pragma once
// One datagram to many addresses: the telemetry message is built once per tick and goes to every
// registered client.
#include <cstddef>
#include <span>

#include "platform/udp_socket.h"

namespace corvisk::platform {

// Sends the same `size` bytes to each address of `to`, in order, in as few system calls as the
// platform allows (sendmmsg on Linux, one sendto each elsewhere), with the flags of udp_send_to.
// An address the system refuses is skipped and the rest still get theirs. Returns how many
// datagrams the system accepted; 0 for a closed socket.
std::size_t udp_send_to_each(SocketHandle socket, const void* data, std::size_t size, std::span<const Ipv4Address> to);

}  // namespace corvisk::platform
