#pragma once
// The navaid searches of a whole route, carried on across ticks until every waypoint has its
// answer: a 100-waypoint route against a database of X-Plane's size costs far more than a frame.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/work_budget.h"
#include "flightplan/navaid_search.h"
#include "flightplan/route_waypoint.h"
#include "xplm.h"

namespace corvisk {

class RouteSearch {
public:
    // Searches `route` (the same one on every call) waypoint by waypoint until the budget is spent,
    // one step at least; true once every waypoint has its answer.
    bool advance(const std::vector<RouteWaypoint>& route, const WorkBudget& budget);

    // One per waypoint, in route order: its database entry, or XPLM_NAV_NOT_FOUND.
    const std::vector<XPLMNavRef>& references() const { return references_; }

private:
    std::vector<XPLMNavRef> references_;   // the waypoints searched so far
    std::optional<NavaidSearch> current_;  // the next waypoint's search, once begun
};

}  // namespace corvisk
