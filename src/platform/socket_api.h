#pragma once
// The OS socket headers, and the few names that differ between Winsock and POSIX, for the socket
// code of this folder only.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
namespace corvisk::platform::os {
using NativeSocket = SOCKET;
using AddressLength = int;
using OptionValue = const char*;
}  // namespace corvisk::platform::os
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
namespace corvisk::platform::os {
using NativeSocket = int;
using AddressLength = socklen_t;
using OptionValue = const void*;
}  // namespace corvisk::platform::os
#endif

#include "platform/udp_socket.h"

namespace corvisk::platform::os {

inline NativeSocket native(SocketHandle socket) { return static_cast<NativeSocket>(socket); }

inline sockaddr_in to_sockaddr(const Ipv4Address& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = address.port_be;
    out.sin_addr.s_addr = address.address_be;
    return out;
}

inline Ipv4Address from_sockaddr(const sockaddr_in& address) {
    return {address.sin_addr.s_addr, address.sin_port};
}

}  // namespace corvisk::platform::os
