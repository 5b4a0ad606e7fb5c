#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/udp_socket.h"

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

bool set_int_option(SocketHandle socket, int level, int name, int value) {
    return setsockopt(static_cast<int>(socket), level, name, &value, sizeof value) == 0;
}

}  // namespace

bool sockets_startup() { return true; }
void sockets_cleanup() {}

SocketHandle udp_open() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return kInvalidSocket;
    // The simulator may fork helpers; our socket must not leak into them.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

void udp_close(SocketHandle socket) {
    if (socket != kInvalidSocket) ::close(static_cast<int>(socket));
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
    return ::bind(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool udp_set_nonblocking(SocketHandle socket, bool on) {
    int fd = static_cast<int>(socket);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

long udp_send_to(SocketHandle socket, const void* data, std::size_t size, const Ipv4Address& to) {
    sockaddr_in address = to_sockaddr(to);
    // MSG_NOSIGNAL: a send must never raise a signal inside the simulator.
    return ::sendto(static_cast<int>(socket), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                    sizeof address);
}

ReceiveResult udp_receive_from(SocketHandle socket, void* buffer, std::size_t capacity) {
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    socklen_t from_size = sizeof from;
    ssize_t received = ::recvfrom(static_cast<int>(socket), buffer, capacity, MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&from), &from_size);
    ReceiveResult result;
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) result.status = ReceiveStatus::nothing_waiting;
        else if (errno == ECONNREFUSED) result.status = ReceiveStatus::connection_reset;
        else result.status = ReceiveStatus::error;
        return result;
    }
    result.from.address_be = from.sin_addr.s_addr;
    result.from.port_be = from.sin_port;
    if (static_cast<std::size_t>(received) > capacity) {
        result.status = ReceiveStatus::truncated;
        result.size = capacity;
        return result;
    }
    result.status = ReceiveStatus::datagram;
    result.size = static_cast<std::size_t>(received);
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
