#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/udp_socket.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace corvisk::platform {
namespace {

sockaddr_in to_sockaddr(const Ipv4Address& address) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = address.port_be;
    out.sin_addr.s_addr = address.address_be;
    return out;
}

SOCKET as_socket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

bool set_int_option(SocketHandle socket, int level, int name, int value) {
    return setsockopt(as_socket(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

bool sockets_startup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void sockets_cleanup() { WSACleanup(); }

SocketHandle udp_open() {
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return kInvalidSocket;
    // Windows reports an ICMP port-unreachable from an earlier send as a failed receive; a
    // departed client must not block reading the commands of everyone else.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    return static_cast<SocketHandle>(s);
}

void udp_close(SocketHandle socket) {
    if (socket != kInvalidSocket) closesocket(as_socket(socket));
}

bool udp_set_broadcast(SocketHandle socket, bool on) { return set_int_option(socket, SOL_SOCKET, SO_BROADCAST, on); }

bool udp_set_reuse_address(SocketHandle socket, bool on) {
    return set_int_option(socket, SOL_SOCKET, SO_REUSEADDR, on);
}

bool udp_bind_any(SocketHandle socket, std::uint16_t port_host_order) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port_host_order);
    return ::bind(as_socket(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool udp_set_nonblocking(SocketHandle socket, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(as_socket(socket), FIONBIO, &mode) == 0;
}

long udp_send_to(SocketHandle socket, const void* data, std::size_t size, const Ipv4Address& to) {
    sockaddr_in address = to_sockaddr(to);
    return ::sendto(as_socket(socket), static_cast<const char*>(data), static_cast<int>(size), 0,
                    reinterpret_cast<sockaddr*>(&address), sizeof address);
}

ReceiveResult udp_receive_from(SocketHandle socket, void* buffer, std::size_t capacity) {
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    int from_size = sizeof from;
    int received = ::recvfrom(as_socket(socket), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                              reinterpret_cast<sockaddr*>(&from), &from_size);
    ReceiveResult result;
    if (received == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) result.status = ReceiveStatus::nothing_waiting;
        else if (error == WSAECONNRESET) result.status = ReceiveStatus::connection_reset;
        else if (error == WSAEMSGSIZE) {
            result.status = ReceiveStatus::truncated;
            result.size = capacity;
            result.from.address_be = from.sin_addr.s_addr;
            result.from.port_be = from.sin_port;
        } else result.status = ReceiveStatus::error;
        return result;
    }
    result.status = ReceiveStatus::datagram;
    result.size = static_cast<std::size_t>(received);
    result.from.address_be = from.sin_addr.s_addr;
    result.from.port_be = from.sin_port;
    return result;
}

std::optional<std::uint32_t> parse_ipv4(const std::string& text) {
    in_addr address;
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address.s_addr;
}

std::string format_ipv4(std::uint32_t address_be) {
    in_addr address;
    address.s_addr = address_be;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof text)) return {};
    return text;
}

std::uint16_t host_to_net16(std::uint16_t value) { return htons(value); }
std::uint16_t net_to_host16(std::uint16_t value) { return ntohs(value); }
std::uint32_t host_to_net32(std::uint32_t value) { return htonl(value); }
std::uint32_t net_to_host32(std::uint32_t value) { return ntohl(value); }

}  // namespace corvisk::platform
