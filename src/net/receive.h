#pragma once
#include <cstdint>

#include "json/field_reader.h"
#include "platform/udp_socket.h"

namespace corvisk {

// One receive pass reads at most this many datagrams, and stops early once this much real time
// has gone; what is left waits in the socket for the next tick, so a flood cannot stall the
// simulator's main thread.
inline constexpr int kMaxDatagramsPerPass = 64;
inline constexpr std::int64_t kReceivePassBudgetNs = 5'000'000;

// First step of every tick: drain the socket (within the bounds above), dispatch commands,
// register beacons, then expire silent clients.
void receive_and_dispatch();

// One received datagram: senders outside the accepted ranges are dropped (and noted); the rest
// go to dispatch_datagram.
void handle_datagram(TextView datagram, const platform::Ipv4Address& sender);

// Offers one datagram to the command handlers in their fixed order; one that none takes is
// checked for beacon tokens.
void dispatch_datagram(TextView datagram, const platform::Ipv4Address& sender);

// The "telemetry_port" a beacon names, or the configured port when it names none in 1..65535.
int parse_telemetry_port(TextView datagram);

}  // namespace corvisk
