#include "corvisk-cli/udp_socket.h"

#include <algorithm>

namespace corvisk::cli {
namespace {

// The tool keeps addresses in host byte order; the platform layer takes them as the wire does.
platform::Ipv4Address to_ipv4(const Endpoint& endpoint) {
    return {platform::host_to_net32(endpoint.address), platform::host_to_net16(endpoint.port)};
}

Endpoint to_endpoint(const platform::Ipv4Address& address) {
    return {platform::net_to_host32(address.address_be), platform::net_to_host16(address.port_be)};
}

}  // namespace

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // The held socket closes before the socket library it was opened under may end.
    socket_ = std::move(other.socket_);
    library_ = std::move(other.library_);
    return *this;
}

std::string last_socket_error() { return platform::socket_error_text(platform::last_socket_error_code()); }

std::optional<UdpSocket> open_udp_socket(std::uint32_t address, std::uint16_t port, std::string& error) {
    platform::SocketLibrary library;
    if (!library.started()) {
        error = "WSAStartup failed: " + platform::socket_error_text(library.error_code());
        return std::nullopt;
    }
    platform::UdpSocket socket = platform::UdpSocket::open();
    if (!socket.is_open()) {
        error = "cannot create a UDP socket: " + last_socket_error();
        return std::nullopt;
    }
    socket.set_reuse_address(true);
    if (!socket.bind(to_ipv4(Endpoint{address, port}))) {
        error = last_socket_error();
        return std::nullopt;
    }
    if (!socket.set_nonblocking(true)) {
        error = "cannot make the socket non-blocking: " + last_socket_error();
        return std::nullopt;
    }
    return UdpSocket(std::move(library), std::move(socket));
}

PortUse probe_port(std::uint32_t address, std::uint16_t port) {
    const platform::SocketLibrary library;
    if (!library.started()) return PortUse::unknown;
    platform::UdpSocket probe = platform::UdpSocket::open();
    if (!probe.is_open()) return PortUse::unknown;
    if (probe.bind(to_ipv4(Endpoint{address, port}))) return PortUse::free;
    return platform::is_address_in_use(platform::last_socket_error_code()) ? PortUse::in_use : PortUse::unknown;
}

std::uint16_t bound_port(const UdpSocket& socket) {
    const auto local = socket.socket().local_address();
    return local ? platform::net_to_host16(local->port_be) : 0;
}

WaitOutcome wait_readable(const UdpSocket& socket, int timeout_ms) {
    switch (socket.socket().wait_readable(timeout_ms)) {
        case platform::WaitStatus::readable:
            return WaitOutcome::readable;
        case platform::WaitStatus::timed_out:
            return WaitOutcome::timed_out;
        case platform::WaitStatus::interrupted:
            return WaitOutcome::interrupted;
        case platform::WaitStatus::error:
            break;
    }
    return WaitOutcome::failed;
}

WaitOutcome wait_readable_until(const UdpSocket& socket,
                                std::optional<std::chrono::steady_clock::time_point> wake) {
    constexpr long long kMaxWaitMs = 200;
    long long wait = kMaxWaitMs;
    if (wake) wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - std::chrono::steady_clock::now()).count();
    return wait_readable(socket, static_cast<int>(std::clamp<long long>(wait, 0, kMaxWaitMs)));
}

std::optional<std::size_t> receive_datagram(const UdpSocket& socket, std::span<char> buffer, Endpoint* from) {
    const platform::ReceiveResult received = socket.socket().receive_from(buffer.data(), buffer.size());
    if (received.status != platform::ReceiveStatus::datagram && received.status != platform::ReceiveStatus::truncated)
        return std::nullopt;
    if (from) *from = to_endpoint(received.from);
    return received.size;
}

bool send_datagram(const UdpSocket& socket, const Endpoint& to, std::string_view bytes, std::string& error) {
    const long sent = socket.socket().send_to(bytes.data(), bytes.size(), to_ipv4(to));
    if (sent < 0) {
        error = last_socket_error();
        return false;
    }
    if (static_cast<std::size_t>(sent) != bytes.size()) {
        error = "only " + std::to_string(sent) + " of " + std::to_string(bytes.size()) + " bytes were sent";
        return false;
    }
    return true;
}

}  // namespace corvisk::cli
