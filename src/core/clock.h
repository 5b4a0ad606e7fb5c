#pragma once
#include <cstdint>

namespace corvisk {

// Chooses the time source once, at plug-in start: a host that publishes the double dataref
// "corvisk/host/monotonic_ns" drives our clock (virtual time in tests); otherwise the steady clock.
void init_monotonic_clock();

// Monotonic time in nanoseconds; every rate limit, deadline and client expiry reads this.
std::int64_t monotonic_now_ns();

}  // namespace corvisk
