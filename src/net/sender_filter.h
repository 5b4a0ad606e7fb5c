#pragma once
#include "platform/udp_socket.h"

namespace corvisk {

// Whether a datagram from this source may register a client or run a command. By default only
// senders that can be on the pilot's own network: loopback, private (10/8, 172.16/12,
// 192.168/16), link-local (169.254/16) and shared-address (100.64/10, mesh VPNs).
bool sender_accepted(const platform::Ipv4Address& sender);

// Logs a refused sender at most once a minute per address.
void note_refused_sender(const platform::Ipv4Address& sender);

// Forgets which senders were noted, at plug-in stop along with the client registry.
void forget_refused_senders();

}  // namespace corvisk
