// What Winsock and POSIX sockets do alike; the two files beside this one hold what differs.
#include <system_error>
#include <utility>

#include "platform/socket_api.h"

namespace corvisk::platform {
namespace {

bool set_int_option(SocketHandle socket, int level, int name, int value) {
    return setsockopt(os::native(socket), level, name, reinterpret_cast<os::OptionValue>(&value), sizeof value) == 0;
}

}  // namespace

bool udp_set_broadcast(SocketHandle socket, bool on) { return set_int_option(socket, SOL_SOCKET, SO_BROADCAST, on); }

bool udp_set_reuse_address(SocketHandle socket, bool on) {
    return set_int_option(socket, SOL_SOCKET, SO_REUSEADDR, on);
}

bool udp_bind(SocketHandle socket, const Ipv4Address& address) {
    sockaddr_in native_address = os::to_sockaddr(address);
    return ::bind(os::native(socket), reinterpret_cast<sockaddr*>(&native_address), sizeof native_address) == 0;
}

bool udp_bind_any(SocketHandle socket, std::uint16_t port_host_order) {
    return udp_bind(socket, {host_to_net32(INADDR_ANY), host_to_net16(port_host_order)});
}

std::optional<Ipv4Address> udp_local_address(SocketHandle socket) {
    sockaddr_in address{};
    os::AddressLength size = sizeof address;
    if (::getsockname(os::native(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
    if (address.sin_family != AF_INET) return std::nullopt;
    return os::from_sockaddr(address);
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

// system_category words errno through strerror and Winsock codes through FormatMessage.
std::string socket_error_text(int code) { return std::system_category().message(code); }

std::uint16_t host_to_net16(std::uint16_t value) { return htons(value); }
std::uint16_t net_to_host16(std::uint16_t value) { return ntohs(value); }
std::uint32_t host_to_net32(std::uint32_t value) { return htonl(value); }
std::uint32_t net_to_host32(std::uint32_t value) { return ntohl(value); }

// ---- SocketLibrary ----

SocketLibrary::SocketLibrary(SocketLibrary&& other) noexcept
    : error_code_(other.error_code_), started_(std::exchange(other.started_, false)) {}

SocketLibrary& SocketLibrary::operator=(SocketLibrary&& other) noexcept {
    if (this != &other) {
        end();
        error_code_ = other.error_code_;
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

SocketLibrary::~SocketLibrary() { end(); }

void SocketLibrary::end() {
    if (started_) sockets_cleanup();
    started_ = false;
}

// ---- UdpSocket ----

UdpSocket UdpSocket::open() { return UdpSocket(udp_open()); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, kInvalidSocket)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kInvalidSocket);
    }
    return *this;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close() {
    if (handle_ == kInvalidSocket) return;
    udp_close(handle_);
    handle_ = kInvalidSocket;
}

}  // namespace corvisk::platform
