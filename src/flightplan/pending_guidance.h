#pragma once
// Guidance that waits for the simulator's procedure plan: after a route with a published approach
// is loaded, the simulator builds the procedure's legs over the next frames and looks up their
// database references for up to a second after every change, so the direct-to, the active leg and
// the altitude targets are applied on later ticks, once their entries exist. Waiting is counted
// in simulator time, never in flight-loop calls, so the plug-in's rate does not shorten it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flightplan/approach_request.h"
#include "flightplan/fms_api.h"
#include "flightplan/route_waypoint.h"

namespace corvisk {

// No attempt before this long after the load: the second the simulator may take to resolve the
// references of a changed plan.
inline constexpr std::int64_t kPendingGuidanceDelayNs = 1'000'000'000;
// Then one attempt per tick until this long after the load, for legs that come late and their own
// second of lookup.
inline constexpr std::int64_t kPendingGuidanceGiveUpNs = 6'000'000'000;

struct PendingGuidance {
    std::optional<RouteWaypoint> direct_to_target;
    std::optional<RouteWaypoint> active_leg_target;
    std::vector<AltitudeConstraint> constraints;
    std::vector<bool> constraint_applied;  // one per constraint
    std::int64_t not_before_ns = 0;        // monotonic clock
    std::int64_t give_up_ns = 0;           // monotonic clock: the last attempt is the first at or after it
};

PendingGuidance make_pending_guidance(std::optional<RouteWaypoint> direct_to, std::optional<RouteWaypoint> active_leg,
                                      std::vector<AltitudeConstraint> constraints, std::int64_t now_ns);

// One attempt per call once the wait is over: activates what the approach plan (2), else the
// primary plan (0), now holds; discards the record when all is done, or after the attempt at or
// past the give-up time with one line saying what was missing.
void resolve_pending_guidance(std::optional<PendingGuidance>& pending, const FmsApi& fms, std::int64_t now_ns);

// The line logged when the attempts ran out, or empty while nothing is missing.
std::string pending_guidance_shortfall(const PendingGuidance& pending);

}  // namespace corvisk
