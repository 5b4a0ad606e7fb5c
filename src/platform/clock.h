#pragma once
#include <cstdint>

namespace corvisk::platform {

// Real monotonic time in nanoseconds (std::chrono::steady_clock).
std::int64_t steady_now_ns();

// System wall clock, UTC, in 100-nanosecond units since 1970-01-01.
std::int64_t utc_now_100ns();

}  // namespace corvisk::platform
