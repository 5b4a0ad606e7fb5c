// Winsock has no call that sends one buffer to many addresses, so each gets its own sendto.
#include "platform/socket_api.h"
#include "platform/udp_batch.h"

namespace corvisk::platform {

std::size_t udp_send_to_each(SocketHandle socket, const void* data, std::size_t size, std::span<const Ipv4Address> to) {
    if (socket == kInvalidSocket) return 0;
    std::size_t accepted = 0;
    for (const Ipv4Address& address : to)
        if (udp_send_to(socket, data, size, address) != SOCKET_ERROR) ++accepted;
    return accepted;
}

}  // namespace corvisk::platform
