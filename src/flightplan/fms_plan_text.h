#pragma once
// A route with a published approach as the simulator's FMS flight plan text (format 1100): the
// simulator builds the procedure's legs itself from the header lines.
#include <span>
#include <string>
#include <string_view>

#include "flightplan/approach_request.h"
#include "flightplan/route_waypoint.h"

namespace corvisk {

// The format's entry type: 1 airport, 2 NDB, 3 VOR (and TACAN), 11 named fix, 28 lat/lon point.
int fms_type_code(const RouteWaypoint& waypoint);

// The whole text, every line ended by a line feed. `cycle` is the simulator's AIRAC cycle.
std::string build_fms_plan_text(std::span<const RouteWaypoint> waypoints, const ApproachRequest& approach,
                                std::string_view cycle);

}  // namespace corvisk
