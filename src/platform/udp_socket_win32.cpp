// Winsock: what differs from POSIX sockets.
#include "platform/socket_api.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace corvisk::platform {

int sockets_startup_code() {
    WSADATA data;
    // WSAStartup returns its reason; WSAGetLastError cannot be asked before a start worked.
    return WSAStartup(MAKEWORD(2, 2), &data);
}

bool sockets_startup() { return sockets_startup_code() == 0; }
void sockets_cleanup() { WSACleanup(); }

int last_socket_error_code() { return WSAGetLastError(); }
bool is_address_in_use(int code) { return code == WSAEADDRINUSE; }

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
    if (socket != kInvalidSocket) closesocket(os::native(socket));
}

bool udp_set_nonblocking(SocketHandle socket, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(os::native(socket), FIONBIO, &mode) == 0;
}

long udp_send_to(SocketHandle socket, const void* data, std::size_t size, const Ipv4Address& to) {
    sockaddr_in address = os::to_sockaddr(to);
    return ::sendto(os::native(socket), static_cast<const char*>(data), static_cast<int>(size), 0,
                    reinterpret_cast<sockaddr*>(&address), sizeof address);
}

ReceiveResult udp_receive_from(SocketHandle socket, void* buffer, std::size_t capacity) {
    sockaddr_in from{};
    int from_size = sizeof from;
    int received = ::recvfrom(os::native(socket), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                              reinterpret_cast<sockaddr*>(&from), &from_size);
    ReceiveResult result;
    if (received == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) result.status = ReceiveStatus::nothing_waiting;
        else if (error == WSAECONNRESET) result.status = ReceiveStatus::connection_reset;
        else if (error == WSAEMSGSIZE) {
            result.status = ReceiveStatus::truncated;
            result.size = capacity;
            result.from = os::from_sockaddr(from);
        } else result.status = ReceiveStatus::error;
        return result;
    }
    result.status = ReceiveStatus::datagram;
    result.size = static_cast<std::size_t>(received);
    result.from = os::from_sockaddr(from);
    return result;
}

WaitStatus udp_wait_readable(SocketHandle socket, int timeout_ms) {
    if (socket == kInvalidSocket) {
        // WSAPoll skips an entry it takes for no socket and would sleep out the whole timeout.
        WSASetLastError(WSAENOTSOCK);
        return WaitStatus::error;
    }
    WSAPOLLFD entry{os::native(socket), POLLIN, 0};
    const int ready = WSAPoll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? WaitStatus::interrupted : WaitStatus::error;
    if (ready == 0) return WaitStatus::timed_out;
    if (entry.revents & POLLNVAL) {
        WSASetLastError(WSAENOTSOCK);
        return WaitStatus::error;
    }
    return WaitStatus::readable;
}

}  // namespace corvisk::platform
