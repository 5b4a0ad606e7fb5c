// POSIX sockets: what differs from Winsock.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/socket_api.h"

namespace corvisk::platform {

bool sockets_startup() { return true; }
void sockets_cleanup() {}
int sockets_startup_code() { return 0; }

int last_socket_error_code() { return errno; }
bool is_address_in_use(int code) { return code == EADDRINUSE; }

SocketHandle udp_open() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return kInvalidSocket;
    // The simulator may fork helpers; our socket must not leak into them.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

void udp_close(SocketHandle socket) {
    if (socket != kInvalidSocket) ::close(os::native(socket));
}

bool udp_set_nonblocking(SocketHandle socket, bool on) {
    int fd = os::native(socket);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

long udp_send_to(SocketHandle socket, const void* data, std::size_t size, const Ipv4Address& to) {
    sockaddr_in address = os::to_sockaddr(to);
    // MSG_NOSIGNAL: a send must never raise a signal inside the simulator.
    return ::sendto(os::native(socket), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                    sizeof address);
}

ReceiveResult udp_receive_from(SocketHandle socket, void* buffer, std::size_t capacity) {
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    ssize_t received = ::recvfrom(os::native(socket), buffer, capacity, MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&from), &from_size);
    ReceiveResult result;
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) result.status = ReceiveStatus::nothing_waiting;
        else if (errno == ECONNREFUSED) result.status = ReceiveStatus::connection_reset;
        else result.status = ReceiveStatus::error;
        return result;
    }
    result.from = os::from_sockaddr(from);
    if (static_cast<std::size_t>(received) > capacity) {
        result.status = ReceiveStatus::truncated;
        result.size = capacity;
        return result;
    }
    result.status = ReceiveStatus::datagram;
    result.size = static_cast<std::size_t>(received);
    return result;
}

WaitStatus udp_wait_readable(SocketHandle socket, int timeout_ms) {
    if (socket == kInvalidSocket) {
        // poll skips a negative descriptor and would sleep out the whole timeout.
        errno = EBADF;
        return WaitStatus::error;
    }
    pollfd entry{os::native(socket), POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready < 0) return errno == EINTR ? WaitStatus::interrupted : WaitStatus::error;
    if (ready == 0) return WaitStatus::timed_out;
    if (entry.revents & POLLNVAL) {
        errno = EBADF;
        return WaitStatus::error;
    }
    return WaitStatus::readable;
}

}  // namespace corvisk::platform
