#pragma once
#include <cstdint>

#include "json/field_reader.h"

namespace corvisk {

// One receive pass reads at most this many datagrams, and stops early once this much real time
// has gone; what is left waits in the socket for the next tick, so a flood cannot stall the
// simulator's main thread.
inline constexpr int kMaxDatagramsPerPass = 64;
inline constexpr std::int64_t kReceivePassBudgetNs = 5'000'000;

// The largest datagram read whole; one more byte of buffer keeps a NUL after it.
inline constexpr std::size_t kReceiveBufferSize = 65536;

// Whether a datagram that no command took asks for telemetry.
bool is_beacon(TextView datagram);

// The "telemetry_port" a beacon names, or `configured_port` when it names none in 1..65535.
int parse_telemetry_port(TextView datagram, int configured_port);

}  // namespace corvisk
