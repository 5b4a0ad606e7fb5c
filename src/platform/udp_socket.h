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
// As sockets_startup, but says why it failed: 0 when started, else the system's error code.
int sockets_startup_code();

// The calling thread's last socket error (errno / WSAGetLastError); read it straight after the
// call that failed, before anything else can overwrite it.
int last_socket_error_code();
// An error code in the system's words (strerror / FormatMessage).
std::string socket_error_text(int code);
// Whether `code` says another socket already holds the address and port.
bool is_address_in_use(int code);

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

enum class WaitStatus {
    readable,     // a datagram (or an error a receive will report) is waiting
    timed_out,    // nothing arrived within the timeout
    interrupted,  // a signal ended the wait early
    error         // the wait failed (a closed socket, for one)
};
// Blocks for at most `timeout_ms` (0 only looks, negative waits without limit) until the socket
// has something to receive. The plug-in never waits; the companion tool and the tests do.
WaitStatus udp_wait_readable(SocketHandle socket, int timeout_ms);

// inet_pton(AF_INET): only numeric dotted IPv4 text is accepted.
std::optional<std::uint32_t> parse_ipv4(const std::string& text);
// inet_ntop(AF_INET) of a network-order address.
std::string format_ipv4(std::uint32_t address_be);

std::uint16_t host_to_net16(std::uint16_t value);
std::uint16_t net_to_host16(std::uint16_t value);
std::uint32_t host_to_net32(std::uint32_t value);
std::uint32_t net_to_host32(std::uint32_t value);

// Keeps the socket library started for as long as it lives. Winsock counts its starts, so every
// holder starts and ends its own; nothing happens on POSIX.
class SocketLibrary {
public:
    SocketLibrary() : error_code_(sockets_startup_code()), started_(error_code_ == 0) {}
    SocketLibrary(SocketLibrary&& other) noexcept;
    SocketLibrary& operator=(SocketLibrary&& other) noexcept;
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
    ~SocketLibrary();

    // False when the start failed, and after a move: only one holder ends each start.
    bool started() const { return started_; }
    // Why the start failed (the system's error code); 0 when it worked.
    int error_code() const { return error_code_; }

private:
    void end();
    int error_code_ = 0;
    bool started_ = false;
};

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
    WaitStatus wait_readable(int timeout_ms) const { return udp_wait_readable(handle_, timeout_ms); }

private:
    SocketHandle handle_ = kInvalidSocket;
};

}  // namespace corvisk::platform
