#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvisk::platform {

// An IPv4 socket address in the form the wire uses: address and port in network byte order.
struct Ipv4Address {
    std::uint32_t address_be = 0;
    std::uint16_t port_be = 0;
    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// Opaque socket handle; -1 is closed on every platform.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// Process-wide socket library start and end (WSAStartup 2.2 / WSACleanup; no-ops on POSIX).
bool sockets_startup();
void sockets_cleanup();

SocketHandle udp_open();
void udp_close(SocketHandle socket);
bool udp_set_broadcast(SocketHandle socket, bool on);
bool udp_set_reuse_address(SocketHandle socket, bool on);
bool udp_bind(SocketHandle socket, const Ipv4Address& address);
bool udp_bind_any(SocketHandle socket, std::uint16_t port_host_order);
bool udp_set_nonblocking(SocketHandle socket, bool on);
// The address and port the socket is bound to (port 0 before any bind or send).
std::optional<Ipv4Address> udp_local_address(SocketHandle socket);

// One sendto of `size` bytes, flags 0. Returns the bytes sent or -1.
long udp_send_to(SocketHandle socket, const void* data, std::size_t size, const Ipv4Address& to);

enum class ReceiveStatus {
    datagram,        // `size` bytes arrived from `from` (size may be 0: an empty datagram)
    nothing_waiting, // the non-blocking socket had nothing queued
    connection_reset,// a previous send bounced (ICMP port unreachable reported on this socket)
    truncated,       // the datagram was larger than the buffer
    error            // anything else
};
struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::error;
    std::size_t size = 0;
    Ipv4Address from;
};
ReceiveResult udp_receive_from(SocketHandle socket, void* buffer, std::size_t capacity);

// inet_pton(AF_INET): only numeric dotted IPv4 text is accepted.
std::optional<std::uint32_t> parse_ipv4(const std::string& text);
// inet_ntop(AF_INET) of a network-order address.
std::string format_ipv4(std::uint32_t address_be);

std::uint16_t host_to_net16(std::uint16_t value);
std::uint16_t net_to_host16(std::uint16_t value);
std::uint32_t host_to_net32(std::uint32_t value);
std::uint32_t net_to_host32(std::uint32_t value);

// Owns one UDP socket and closes it when it goes: the plug-in's endpoint, the companion tool and
// the tests all hold their sockets this way, so no path can leak one.
class UdpSocket {
public:
    UdpSocket() = default;
    explicit UdpSocket(SocketHandle handle) : handle_(handle) {}
    // A new IPv4 UDP socket; not open when the system refuses one.
    static UdpSocket open();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    bool is_open() const { return handle_ != kInvalidSocket; }
    SocketHandle handle() const { return handle_; }
    void close();

    bool set_broadcast(bool on) { return udp_set_broadcast(handle_, on); }
    bool set_reuse_address(bool on) { return udp_set_reuse_address(handle_, on); }
    bool set_nonblocking(bool on) { return udp_set_nonblocking(handle_, on); }
    bool bind(const Ipv4Address& address) { return udp_bind(handle_, address); }
    bool bind_any(std::uint16_t port_host_order) { return udp_bind_any(handle_, port_host_order); }
    std::optional<Ipv4Address> local_address() const { return udp_local_address(handle_); }
    long send_to(const void* data, std::size_t size, const Ipv4Address& to) const {
        return udp_send_to(handle_, data, size, to);
    }
    ReceiveResult receive_from(void* buffer, std::size_t capacity) const {
        return udp_receive_from(handle_, buffer, capacity);
    }

private:
    SocketHandle handle_ = kInvalidSocket;
};

}  // namespace corvisk::platform
