#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/udp_socket.h"

namespace corvisk {

struct TelemetryClient {
    platform::Ipv4Address address;  // network byte order, as received
    std::int64_t last_seen = 0;     // monotonic ns
};

// Each client costs one telemetry datagram per tick to an address the sender chose; beyond this
// many, new clients are refused (known ones are always refreshed).
inline constexpr std::size_t kMaxTelemetryClients = 32;

// The iPads that asked for telemetry, in order of first registration.
class ClientRegistry {
public:
    const std::vector<TelemetryClient>& clients() const { return clients_; }
    bool empty() const { return clients_.empty(); }

    // Adds the client or refreshes it; logs a new one.
    void register_client(const platform::Ipv4Address& address, std::int64_t now_ns);
    // Drops (and logs) every client silent for longer than the timeout.
    void expire(std::int64_t now_ns, double timeout_seconds);

private:
    std::vector<TelemetryClient> clients_;
    // One refusal line per receive pass is enough to tell the pilot why an iPad gets nothing.
    bool refusal_logged_this_pass_ = false;
};

// "192.168.1.23:49042"
std::string format_endpoint(const platform::Ipv4Address& address);

}  // namespace corvisk
