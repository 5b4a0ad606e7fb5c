#include "core/clock.h"

#include <cmath>

#include "platform/clock.h"

namespace corvisk {

MonotonicClock MonotonicClock::from_host() {
    MonotonicClock clock;
    XPLMDataRef handle = XPLMFindDataRef("corvisk/host/monotonic_ns");
    if (handle && (XPLMGetDataRefTypes(handle) & xplmType_Double) != 0) clock.host_clock_ = handle;
    return clock;
}

std::int64_t MonotonicClock::now_ns() const {
    if (host_clock_) {
        double ns = XPLMGetDatad(host_clock_);
        if (std::isfinite(ns) && ns >= 0.0 && ns < 9.0e18) return static_cast<std::int64_t>(ns);
    }
    return platform::steady_now_ns();
}

}  // namespace corvisk
