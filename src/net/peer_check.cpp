#include "net/peer_check.h"

#include <algorithm>

#include "net/sender_filter.h"

namespace corvisk {
namespace {

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void PeerCheck::update(const std::vector<platform::InterfaceAddress>& interfaces, std::uint16_t own_port_be) {
    own_port_be_ = own_port_be;
    local_addresses_be_.clear();
    broadcast_addresses_be_ = {platform::host_to_net32(0xFFFFFFFF), platform::host_to_net32(0x7FFFFFFF)};
    for (const platform::InterfaceAddress& entry : interfaces) {
        local_addresses_be_.push_back(entry.address_be);
        const std::uint32_t mask = platform::net_to_host32(entry.netmask_be);
        // /31 and /32 networks have no broadcast address.
        if (mask == 0 || mask >= 0xFFFFFFFE) continue;
        const std::uint32_t broadcast = (platform::net_to_host32(entry.address_be) & mask) | ~mask;
        if (!contains(broadcast_addresses_be_, platform::host_to_net32(broadcast)))
            broadcast_addresses_be_.push_back(platform::host_to_net32(broadcast));
    }
}

bool PeerCheck::is_own_endpoint(const platform::Ipv4Address& address) const {
    if (own_port_be_ == 0 || address.port_be != own_port_be_) return false;
    return in_ipv4_range(platform::net_to_host32(address.address_be), 0x7F000000, 8) ||
           contains(local_addresses_be_, address.address_be);
}

bool PeerCheck::is_this_computer(std::uint32_t address_be) const {
    return address_be == platform::host_to_net32(0x7F000001) || contains(local_addresses_be_, address_be);
}

const char* PeerCheck::refusal(const platform::Ipv4Address& address) const {
    const std::uint32_t host = platform::net_to_host32(address.address_be);
    if (address.port_be == 0) return "port 0";
    if (host == 0) return "the unspecified address";
    if (in_ipv4_range(host, 0xE0000000, 4)) return "a multicast address";
    if (contains(broadcast_addresses_be_, address.address_be)) return "a broadcast address";
    if (is_own_endpoint(address)) return "the plug-in's own endpoint";
    return nullptr;
}

}  // namespace corvisk
