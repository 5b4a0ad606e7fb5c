#pragma once
#include <cstdint>

#include "xplm.h"

namespace corvisk {

// Monotonic time in nanoseconds; every rate limit, deadline and client expiry reads it. The source
// is chosen once, at plug-in start: a host that publishes the double dataref
// "corvisk/host/monotonic_ns" drives it (virtual time in tests); otherwise the steady clock.
class MonotonicClock {
public:
    // The steady clock.
    MonotonicClock() = default;
    // Looks for the host's clock dataref (X-Plane never publishes it).
    static MonotonicClock from_host();

    std::int64_t now_ns() const;

private:
    XPLMDataRef host_clock_ = nullptr;
};

}  // namespace corvisk
