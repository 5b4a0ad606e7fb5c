#include "core/clock.h"

#include <cmath>

#include "platform/clock.h"
#include "xplm.h"

namespace corvisk {
namespace {

// The host's virtual clock, when it publishes one; X-Plane never does.
XPLMDataRef g_host_clock = nullptr;

}  // namespace

void init_monotonic_clock() {
    g_host_clock = XPLMFindDataRef("corvisk/host/monotonic_ns");
    if (g_host_clock && (XPLMGetDataRefTypes(g_host_clock) & xplmType_Double) == 0) g_host_clock = nullptr;
}

std::int64_t monotonic_now_ns() {
    if (g_host_clock) {
        double ns = XPLMGetDatad(g_host_clock);
        if (std::isfinite(ns) && ns >= 0.0 && ns < 9.0e18) return static_cast<std::int64_t>(ns);
    }
    return platform::steady_now_ns();
}

}  // namespace corvisk
