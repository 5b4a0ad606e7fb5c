#include "corvisk-cli/udp_receiver.h"

#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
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
#else
using NativeSocket = int;
const NativeSocket kNoSocket = -1;
int last_error_code() { return errno; }
void close_native(NativeSocket s) { close(s); }
bool set_nonblocking(NativeSocket s) {
    const int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
#endif

NativeSocket native(const UdpReceiver& receiver) { return static_cast<NativeSocket>(receiver.handle); }

}  // namespace

std::string last_socket_error() {
    // system_category words WSA codes through FormatMessage on Windows and errno through
    // strerror elsewhere.
    return std::system_category().message(last_error_code());
}

std::optional<UdpReceiver> open_udp_receiver(std::uint32_t address, std::uint16_t port, std::string& error) {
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

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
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
    return UdpReceiver{static_cast<std::intptr_t>(s)};
}

void close_udp_receiver(UdpReceiver& receiver) {
    if (receiver.handle == -1) return;
    close_native(native(receiver));
#ifdef _WIN32
    WSACleanup();
#endif
    receiver.handle = -1;
}

WaitOutcome wait_readable(const UdpReceiver& receiver, int timeout_ms) {
#ifdef _WIN32
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(native(receiver), &readable);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    const int rc = select(0, &readable, nullptr, nullptr, &timeout);
    if (rc < 0) return last_error_code() == WSAEINTR ? WaitOutcome::interrupted : WaitOutcome::failed;
#else
    pollfd entry{native(receiver), POLLIN, 0};
    const int rc = poll(&entry, 1, timeout_ms);
    if (rc < 0) return errno == EINTR ? WaitOutcome::interrupted : WaitOutcome::failed;
#endif
    return rc == 0 ? WaitOutcome::timed_out : WaitOutcome::readable;
}

std::optional<std::size_t> receive_datagram(const UdpReceiver& receiver, std::span<char> buffer) {
    sockaddr_in from{};
#ifdef _WIN32
    int from_size = sizeof from;
    const int n = recvfrom(native(receiver), buffer.data(), static_cast<int>(buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_size);
#else
    socklen_t from_size = sizeof from;
    const ssize_t n =
        recvfrom(native(receiver), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
#endif
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

}  // namespace corvisk::cli
