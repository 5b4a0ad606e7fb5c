#pragma once
// A UDP socket on 127.0.0.1 at a port the kernel picked: plays the iPad in tests (beacons,
// commands) and receives what the plug-in sends it. Only loopback is ever a target.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvisk::testing {

struct Datagram {
    std::string bytes;
    int from_port = 0;
};

class LoopbackSocket {
public:
    LoopbackSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int port() const { return port_; }

    bool send_to(int port, const std::string& text) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        return ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }

    // Every datagram that arrives before `quiet` passes without one.
    std::vector<Datagram> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) {
        std::vector<Datagram> out;
        std::vector<char> buffer(65536);
        while (true) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return out;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 0) return out;
            out.push_back({std::string(buffer.data(), static_cast<std::size_t>(n)), ntohs(from.sin_port)});
        }
    }

    std::vector<std::string> drain_bytes(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) {
        std::vector<std::string> out;
        for (Datagram& d : drain(quiet)) out.push_back(std::move(d.bytes));
        return out;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A UDP port nobody on this machine holds right now, so parallel test processes never share one.
inline int free_udp_port() { return LoopbackSocket().port(); }

}  // namespace corvisk::testing
