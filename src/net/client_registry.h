#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/udp_socket.h"

namespace corvisk {

struct TelemetryClient {
    platform::Ipv4Address address;  // network byte order, as received
    std::int64_t last_seen = 0;     // monotonic ns
};

// Each client costs one telemetry datagram per tick to an address the sender chose: the registry
// holds at most this many, and at most kMaxClientsPerAddress of one source address (except this
// computer's own addresses: several programs on the pilot's own computer may listen).
inline constexpr std::size_t kMaxTelemetryClients = 32;
inline constexpr std::size_t kMaxClientsPerAddress = 4;

struct Registration {
    enum class Outcome { refreshed, added, replaced_same_address, replaced_full };
    Outcome outcome = Outcome::refreshed;
    platform::Ipv4Address replaced;  // the client that made way (replaced_* only)
};

// The iPads that asked for telemetry, in order of first registration. A new client always gets in:
// when its address already has its share, or the registry is full, it takes the place of the least
// recently refreshed client (of its address, or of all), so stale or greedy entries can never lock
// out a tablet that beacons as the app does.
class ClientRegistry {
public:
    const std::vector<TelemetryClient>& clients() const { return clients_; }
    bool empty() const { return clients_.empty(); }

    // `limit_per_address` false for this computer's own addresses.
    Registration register_client(const platform::Ipv4Address& address, std::int64_t now_ns, bool limit_per_address);
    // Removes every client silent for longer than the timeout; returns them in list order.
    std::vector<platform::Ipv4Address> expire(std::int64_t now_ns, double timeout_seconds);

private:
    std::vector<TelemetryClient> clients_;
};

// "192.168.1.23:49042"
std::string format_endpoint(const platform::Ipv4Address& address);

}  // namespace corvisk
