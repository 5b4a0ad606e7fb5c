#pragma once
#include <cstdint>
#include <vector>

namespace corvisk::platform {

// One IPv4 address of this computer, with its network's mask (network byte order).
struct InterfaceAddress {
    std::uint32_t address_be = 0;
    std::uint32_t netmask_be = 0;
};

// Every IPv4 address of this computer's interfaces that are up (loopback included); empty when the
// system cannot say. On Windows the socket library must be started.
std::vector<InterfaceAddress> local_ipv4_interfaces();

}  // namespace corvisk::platform
