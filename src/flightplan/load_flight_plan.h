#pragma once
// "corvisk.sim.load_flight_plan": a whole route into the primary FMS plan, optionally with a
// published approach at the destination, a direct-to or an active leg, and the approach's VNAV
// altitude targets.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/work_budget.h"
#include "flightplan/airac_cycle.h"
#include "flightplan/approach_request.h"
#include "flightplan/fms_api.h"
#include "flightplan/pending_guidance.h"
#include "flightplan/route_search.h"
#include "flightplan/route_waypoint.h"
#include "net/command_route.h"
#include "net/network.h"

namespace corvisk {

inline constexpr std::string_view kLoadFlightPlanTypeTexts[] = {"corvisk.sim.load_flight_plan",
                                                                "CorviskLoadFlightPlan"};

inline constexpr std::size_t kMinRouteWaypoints = 2;
inline constexpr std::size_t kMaxRouteWaypoints = 100;  // the primary FMS plan's size
// Elements looked at: every one up to here is checked (an invalid one anywhere among them is
// named as such); a longer array is too many waypoints whatever comes after.
inline constexpr std::size_t kMaxRouteElements = 4 * kMaxRouteWaypoints;

// ---- The pure part: the message read into what to load ----

struct LoadFlightPlanRequest {
    std::vector<RouteWaypoint> route;
    std::optional<ApproachRequest> approach;
    std::vector<AltitudeConstraint> constraints;  // read always, used with an approach only
    std::optional<RouteWaypoint> direct_to;       // type empty; coordinates finite
    std::optional<RouteWaypoint> active_leg;
};

struct LoadFlightPlanRejection {
    std::string_view detail;
};

std::variant<LoadFlightPlanRequest, LoadFlightPlanRejection> read_load_flight_plan(TextView message);

// What loading did, for the summary.
struct LoadFlightPlanOutcome {
    std::size_t matched = 0;                     // direct path: waypoints found in the navigation data
    std::vector<std::string> named_coordinates;  // direct path: the others' identifiers, in route order
    bool target_found = false;                   // direct path: the direct-to (else active-leg) entry
};

// The log line and acknowledgement detail of a loaded route.
std::string load_flight_plan_summary(const LoadFlightPlanRequest& request, const LoadFlightPlanOutcome& outcome);

// Whether a plan text as the simulator saves it names the procedure on an APP line of its own,
// as a whole token: "APP I10R" does not name I10.
bool plan_text_names_procedure(std::string_view text, std::string_view procedure);

// The detail when the simulator's read-back plan does not name the approach.
std::string approach_not_accepted_detail(const ApproachRequest& approach);

inline constexpr std::string_view kAiracUnreadable =
    "Simulator AIRAC cycle could not be read. Corvisk will not send an invented cycle; update or repair the "
    "simulator navdata and try again.";
inline constexpr std::string_view kFmsUnavailable =
    "This X-Plane has no FMS flight plan functions; Corvisk cannot load the route.";
// Added to a refused approach's detail once the plan from before the request is back in the FMS.
inline constexpr std::string_view kEarlierPlanKept = " The earlier flight plan was kept.";
inline constexpr std::string_view kRouteReplaced =
    "Corvisk route was replaced by a newer request before it reached the FMS.";

// A route without an approach whose waypoints are still being looked up in the navigation data.
// The FMS is written in one go once they all are, so the pilot never sees half a route.
struct PendingRouteLoad {
    LoadFlightPlanRequest plan;
    platform::Ipv4Address sender;
    RouteSearch search;
};

// The main-thread time a tick gives the lookups (real time, not the simulator's).
inline constexpr std::int64_t kRouteSearchBudgetNs = 2'000'000;

// ---- The thin part: loads the plan, activates or queues guidance, logs and answers ----

struct LoadFlightPlanContext {
    const FmsApi& fms;
    Network& network;
    std::optional<PendingGuidance>& pending_guidance;
    const MonotonicClock& clock;
    AiracCycleCache& airac_cycle;
    std::optional<PendingRouteLoad>& pending_route;
};

// Answers at once whatever needs no navigation data search (rejections, a route with an approach);
// a route without one is queued for continue_route_load, which the same tick runs.
void handle_load_flight_plan(const CommandRequest& request, LoadFlightPlanContext& context);

// Goes on with the queued route's lookups until the budget is spent; once they are all done,
// writes the route, activates its guidance, logs and answers.
void continue_route_load(LoadFlightPlanContext& context, const WorkBudget& budget);

}  // namespace corvisk
