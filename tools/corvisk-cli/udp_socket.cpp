#include "corvisk-cli/udp_socket.h"

#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvisk::cli {
namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
const NativeSocket kNoSocket = INVALID_SOCKET;
int last_error_code() { return WSAGetLastError(); }
void close_native(NativeSocket s) { closesocket(s); }
bool set_nonblocking(NativeSocket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
// A beacon or command sent while no plug-in listens comes back as an ICMP "port unreachable",
// which Windows would report on the next receive; Linux does not for unconnected sockets.
void ignore_port_unreachable(NativeSocket s) {
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}
#else
using NativeSocket = int;
const NativeSocket kNoSocket = -1;
int last_error_code() { return errno; }
void close_native(NativeSocket s) { close(s); }
bool set_nonblocking(NativeSocket s) {
    const int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
void ignore_port_unreachable(NativeSocket) {}
#endif

NativeSocket native(const UdpSocket& socket) { return static_cast<NativeSocket>(socket.handle); }

sockaddr_in to_sockaddr(const Endpoint& endpoint) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(endpoint.port);
    a.sin_addr.s_addr = htonl(endpoint.address);
    return a;
}

}  // namespace

std::string last_socket_error() {
    // system_category words WSA codes through FormatMessage on Windows and errno through
    // strerror elsewhere.
    return std::system_category().message(last_error_code());
}

std::optional<UdpSocket> open_udp_socket(std::uint32_t address, std::uint16_t port, std::string& error) {
#ifdef _WIN32
    WSADATA data;
    if (const int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
        error = "WSAStartup failed: " + std::system_category().message(rc);
        return std::nullopt;
    }
#endif
    const NativeSocket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == kNoSocket) {
        error = "cannot create a UDP socket: " + last_socket_error();
#ifdef _WIN32
        WSACleanup();
#endif
        return std::nullopt;
    }
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    ignore_port_unreachable(s);

    const sockaddr_in local = to_sockaddr(Endpoint{address, port});
    bool ok = bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    if (!ok) error = last_socket_error();
    if (ok && !set_nonblocking(s)) {
        error = "cannot make the socket non-blocking: " + last_socket_error();
        ok = false;
    }
    if (!ok) {
        close_native(s);
#ifdef _WIN32
        WSACleanup();
#endif
        return std::nullopt;
    }
    return UdpSocket{static_cast<std::intptr_t>(s)};
}

PortUse probe_port(std::uint32_t address, std::uint16_t port) {
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return PortUse::unknown;
    constexpr int kInUse = WSAEADDRINUSE;
#else
    constexpr int kInUse = EADDRINUSE;
#endif
    PortUse use = PortUse::unknown;
    const NativeSocket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != kNoSocket) {
        const sockaddr_in local = to_sockaddr(Endpoint{address, port});
        if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
            use = PortUse::free;
        } else if (last_error_code() == kInUse) {
            use = PortUse::in_use;
        }
        close_native(s);
    }
#ifdef _WIN32
    WSACleanup();
#endif
    return use;
}

void close_udp_socket(UdpSocket& socket) {
    if (socket.handle == -1) return;
    close_native(native(socket));
#ifdef _WIN32
    WSACleanup();
#endif
    socket.handle = -1;
}

std::uint16_t bound_port(const UdpSocket& socket) {
    sockaddr_in local{};
#ifdef _WIN32
    int size = sizeof local;
#else
    socklen_t size = sizeof local;
#endif
    if (getsockname(native(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

WaitOutcome wait_readable(const UdpSocket& socket, int timeout_ms) {
#ifdef _WIN32
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(native(socket), &readable);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    const int rc = select(0, &readable, nullptr, nullptr, &timeout);
    if (rc < 0) return last_error_code() == WSAEINTR ? WaitOutcome::interrupted : WaitOutcome::failed;
#else
    pollfd entry{native(socket), POLLIN, 0};
    const int rc = poll(&entry, 1, timeout_ms);
    if (rc < 0) return errno == EINTR ? WaitOutcome::interrupted : WaitOutcome::failed;
#endif
    return rc == 0 ? WaitOutcome::timed_out : WaitOutcome::readable;
}

std::optional<std::size_t> receive_datagram(const UdpSocket& socket, std::span<char> buffer, Endpoint* from) {
    sockaddr_in sender{};
#ifdef _WIN32
    int sender_size = sizeof sender;
    const int n = recvfrom(native(socket), buffer.data(), static_cast<int>(buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&sender), &sender_size);
#else
    socklen_t sender_size = sizeof sender;
    const ssize_t n =
        recvfrom(native(socket), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &sender_size);
#endif
    if (n < 0) return std::nullopt;
    if (from) *from = Endpoint{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
    return static_cast<std::size_t>(n);
}

bool send_datagram(const UdpSocket& socket, const Endpoint& to, std::string_view bytes, std::string& error) {
    const sockaddr_in destination = to_sockaddr(to);
#ifdef _WIN32
    const int n = sendto(native(socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                         reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
#else
    const ssize_t n = sendto(native(socket), bytes.data(), bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
#endif
    if (n < 0) {
        error = last_socket_error();
        return false;
    }
    if (static_cast<std::size_t>(n) != bytes.size()) {
        error = "only " + std::to_string(n) + " of " + std::to_string(bytes.size()) + " bytes were sent";
        return false;
    }
    return true;
}

}  // namespace corvisk::cli
