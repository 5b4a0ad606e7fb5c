#pragma once
#include <cstdint>

#include "net/recent_addresses.h"
#include "platform/udp_socket.h"

namespace corvisk {

// Whether a datagram from this source may register a client or run a command. By default only
// senders that can be on the pilot's own network: loopback, private (10/8, 172.16/12,
// 192.168/16), link-local (169.254/16) and shared-address (100.64/10, mesh VPNs).
bool sender_in_local_ranges(const platform::Ipv4Address& sender);

// Whether a host-order address lies in network/prefix_bits (host order too).
bool in_ipv4_range(std::uint32_t address_host, std::uint32_t network, int prefix_bits);

class SenderFilter {
public:
    explicit SenderFilter(bool accept_any = false) : accept_any_(accept_any) {}

    bool accepted(const platform::Ipv4Address& sender) const;
    // Whether a refused sender is to be noted in the log now: once a minute per address, for any
    // number of addresses (RecentAddresses).
    bool note_refused(const platform::Ipv4Address& sender, std::int64_t now_ns);

private:
    bool accept_any_;
    RecentAddresses noted_;
};

}  // namespace corvisk
