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

using ClientRegistry = std::vector<TelemetryClient>;

// Each client costs one telemetry datagram per tick to an address the sender chose; beyond this
// many, new clients are refused (known ones are always refreshed).
inline constexpr std::size_t kMaxTelemetryClients = 32;

// The iPads that asked for telemetry, in order of first registration.
const ClientRegistry& telemetry_clients();

void register_client(const platform::Ipv4Address& address);
void expire_clients();
void clear_clients();

// "192.168.1.23:49042"
std::string format_endpoint(const platform::Ipv4Address& address);

}  // namespace corvisk
