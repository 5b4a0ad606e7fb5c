#pragma once
// Which navigation database entry stands for a route waypoint, which FMS plan entry stands for a
// target, and writing an altitude target at the entries that carry its fix.
#include <string>
#include <vector>

#include "flightplan/approach_request.h"
#include "flightplan/fms_api.h"
#include "flightplan/route_waypoint.h"
#include "xplm.h"

namespace corvisk {

// Plain Euclidean distance in degrees (longitude not scaled): an entry closer than this to a
// point is at that point.
inline constexpr double kPositionMatchDegrees = 0.002;

// Airports, NDBs, VORs, fixes and TACANs; never ILS parts, markers, DMEs or lat/lon entries.
inline constexpr XPLMNavType kRouteNavaidKinds =
    xplm_Nav_Airport | xplm_Nav_NDB | xplm_Nav_VOR | xplm_Nav_Fix | xplm_Nav_TACAN;

// The database entry of the route kinds nearest the waypoint whose identifier, once normalised, is
// exactly the waypoint's (however far away it is), even where a nearer entry's identifier only
// contains it (SEA is the Seattle VOR, not KSEA); XPLM_NAV_NOT_FOUND when there is none.
XPLMNavRef find_navaid_for_waypoint(const RouteWaypoint& waypoint);

// The index of the plan entry for `target`: the first matching both by identifier and position,
// else the first at the position, else the first with the identifier; -1 when none.
int find_fms_entry(const FmsApi& fms, XPLMNavFlightPlan plan, const RouteWaypoint& target);

// Writes the altitude at every entry of `plan` that carries the constraint's fix (by identifier
// or position) and has a database reference; returns how many were written.
int apply_altitude_constraint(const FmsApi& fms, XPLMNavFlightPlan plan, const AltitudeConstraint& constraint);

// One plan entry as the simulator reports it, identifier normalised.
struct PlanEntry {
    std::string identifier;
    XPLMNavRef reference = XPLM_NAV_NOT_FOUND;
    double latitude = 0.0;
    double longitude = 0.0;
};
std::vector<PlanEntry> read_plan_entries(const FmsApi& fms, XPLMNavFlightPlan plan);

// The same writes, given the plan's entries as read just before: many targets then cost one
// reading of the plan instead of one each. Writing an altitude changes nothing a match looks at.
int apply_altitude_constraint(const FmsApi& fms, XPLMNavFlightPlan plan, const std::vector<PlanEntry>& entries,
                              const AltitudeConstraint& constraint);

}  // namespace corvisk
