#pragma once
// A UDP socket on 127.0.0.1 at a port the kernel picked: plays the iPad in tests (beacons,
// commands) and receives what the plug-in sends it. Only loopback is ever a target: the address
// is fixed here and callers choose only the port.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/udp_socket.h"

namespace corvisk::testing {

struct Datagram {
    std::string bytes;
    int from_port = 0;
};

class LoopbackSocket {
public:
    LoopbackSocket() : socket_(platform::UdpSocket::open()) {
        if (!socket_.bind(loopback(0))) return;
        if (const auto local = socket_.local_address()) port_ = platform::net_to_host16(local->port_be);
    }

    // 0 when the socket could not be opened or bound.
    int port() const { return port_; }

    bool send_to(int port, const std::string& text) const {
        return socket_.send_to(text.data(), text.size(), loopback(port)) == static_cast<long>(text.size());
    }

    // Every datagram that arrives before `quiet` passes without one.
    std::vector<Datagram> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) {
        std::vector<Datagram> out;
        std::vector<char> buffer(65536);
        while (socket_.wait_readable(static_cast<int>(quiet.count())) == platform::WaitStatus::readable) {
            const platform::ReceiveResult r = socket_.receive_from(buffer.data(), buffer.size());
            if (r.status != platform::ReceiveStatus::datagram && r.status != platform::ReceiveStatus::truncated) break;
            out.push_back({std::string(buffer.data(), r.size), platform::net_to_host16(r.from.port_be)});
        }
        return out;
    }

    std::vector<std::string> drain_bytes(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) {
        std::vector<std::string> out;
        for (Datagram& d : drain(quiet)) out.push_back(std::move(d.bytes));
        return out;
    }

private:
    static platform::Ipv4Address loopback(int port) {
        return {platform::host_to_net32(0x7F000001u), platform::host_to_net16(static_cast<std::uint16_t>(port))};
    }

    platform::UdpSocket socket_;
    int port_ = 0;
};

// A UDP port nobody on this machine holds right now, so parallel test processes never share one.
inline int free_udp_port() { return LoopbackSocket().port(); }

}  // namespace corvisk::testing
