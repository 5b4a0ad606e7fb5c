#pragma once
#include <cstdint>
#include <vector>

#include "platform/interfaces.h"
#include "platform/udp_socket.h"

namespace corvisk {

// Addresses the plug-in never registers as telemetry clients and never answers, whatever a
// datagram's (possibly forged) source says: a broadcast or multicast address would carry telemetry
// to every listener on the network, the unspecified address and port 0 go nowhere, and the
// plug-in's own endpoint would read its own datagrams as commands.
class PeerCheck {
public:
    // This computer's interfaces and the plug-in's own port (network byte order; 0 when unbound).
    void update(const std::vector<platform::InterfaceAddress>& interfaces, std::uint16_t own_port_be);

    // Why the address may not be registered or answered, or null when it may.
    const char* refusal(const platform::Ipv4Address& address) const;
    bool answerable(const platform::Ipv4Address& address) const { return refusal(address) == nullptr; }
    bool is_own_endpoint(const platform::Ipv4Address& address) const;
    // 127.0.0.1 or an address of one of this computer's interfaces (any port).
    bool is_this_computer(std::uint32_t address_be) const;

private:
    std::vector<std::uint32_t> local_addresses_be_;
    std::vector<std::uint32_t> broadcast_addresses_be_;
    std::uint16_t own_port_be_ = 0;
};

}  // namespace corvisk
