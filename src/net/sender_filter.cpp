#include "net/sender_filter.h"

namespace corvisk {

bool in_ipv4_range(std::uint32_t address_host, std::uint32_t network, int prefix_bits) {
    std::uint32_t mask = prefix_bits == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_bits);
    return (address_host & mask) == network;
}

bool sender_in_local_ranges(const platform::Ipv4Address& sender) {
    std::uint32_t a = platform::net_to_host32(sender.address_be);
    return in_ipv4_range(a, 0x7F000000, 8) ||   // 127.0.0.0/8 loopback
           in_ipv4_range(a, 0x0A000000, 8) ||   // 10.0.0.0/8
           in_ipv4_range(a, 0xAC100000, 12) ||  // 172.16.0.0/12
           in_ipv4_range(a, 0xC0A80000, 16) ||  // 192.168.0.0/16
           in_ipv4_range(a, 0xA9FE0000, 16) ||  // 169.254.0.0/16 link-local
           in_ipv4_range(a, 0x64400000, 10);    // 100.64.0.0/10 shared address space
}

bool SenderFilter::accepted(const platform::Ipv4Address& sender) const {
    return accept_any_ || sender_in_local_ranges(sender);
}

bool SenderFilter::note_refused(const platform::Ipv4Address& sender, std::int64_t now_ns) {
    if (noted_.contains(sender.address_be, now_ns)) return false;
    noted_.note(sender.address_be, now_ns);
    return true;
}

}  // namespace corvisk
