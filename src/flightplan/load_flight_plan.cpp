#include "flightplan/load_flight_plan.h"

#include <utility>

#include "core/identifiers.h"
#include "core/simulator_calls.h"
#include "flightplan/airac_cycle.h"
#include "flightplan/fms_matching.h"
#include "flightplan/fms_plan_text.h"
#include "json/field_index.h"

namespace corvisk {
namespace {

constexpr XPLMNavFlightPlan kPrimary = xplm_Fpl_Pilot_Primary;
constexpr int kPlanTextDevice = 0;
constexpr unsigned int kReadBackBytes = 32768;
constexpr std::size_t kNamedCoordinatesShown = 5;

constexpr std::string_view kInvalidWaypoint = "Corvisk route contains an invalid waypoint.";
constexpr std::string_view kTooFewWaypoints = "Corvisk route needs a departure and destination.";
constexpr std::string_view kTooManyWaypoints = "X-Plane primary FMS supports a maximum of 100 waypoints.";
constexpr std::string_view kIncompleteApproach =
    "Corvisk approach transfer is missing an airport, ARINC procedure, or runway.";

struct TargetKeys {
    std::string_view identifier;
    std::string_view latitude;
    std::string_view longitude;
    std::string_view missing_coordinate;
    std::string_view missing_identifier;
};

// The app's wording for active-leg targets comes from an earlier product; it matches on it.
constexpr TargetKeys kDirectToKeys{"directToIdentifier", "directToLatitude", "directToLongitude",
                                   "Corvisk direct-to target is missing a valid coordinate.",
                                   "Corvisk direct-to target is missing an identifier."};
constexpr TargetKeys kActiveLegKeys{"activeLegToIdentifier", "activeLegToLatitude", "activeLegToLongitude",
                                    "Tallowind active-leg target is missing a valid coordinate.",
                                    "Tallowind active-leg target is missing an identifier."};

// A target is absent without its identifier key; given, it needs both coordinates (finite, any
// range) and an identifier that survives normalising.
std::variant<std::optional<RouteWaypoint>, LoadFlightPlanRejection> read_target(const FieldReader& reader,
                                                                                const TargetKeys& keys) {
    const std::optional<std::string> identifier = reader.find_string({keys.identifier});
    if (!identifier) return std::optional<RouteWaypoint>();
    const std::optional<double> latitude = reader.find_number({keys.latitude});
    const std::optional<double> longitude = reader.find_number({keys.longitude});
    if (!latitude || !longitude) return LoadFlightPlanRejection{keys.missing_coordinate};
    RouteWaypoint target;
    target.identifier = normalize_identifier(*identifier);
    if (target.identifier.empty()) return LoadFlightPlanRejection{keys.missing_identifier};
    if (target.identifier.size() > kMaxIdentifierBytes) return LoadFlightPlanRejection{kInvalidWaypoint};
    target.latitude = *latitude;
    target.longitude = *longitude;
    return std::optional<RouteWaypoint>(std::move(target));
}

bool contains(TextView text, std::string_view part) { return text.find(part) != TextView::npos; }

void reject(LoadFlightPlanContext& context, const CommandRequest& request, std::string_view detail) {
    context.network.reply(request.sender, CommandReply::refused(detail));
}

// Every entry replaced, waypoint by waypoint: a navigation database entry where the simulator
// has the waypoint, a named lat/lon point otherwise.
LoadFlightPlanOutcome write_direct(const FmsApi& fms, const std::vector<RouteWaypoint>& route,
                                   const std::vector<XPLMNavRef>& references) {
    for (int i = fms.count_entries(kPrimary) - 1; i >= 0; --i) fms.clear_entry(kPrimary, i);
    LoadFlightPlanOutcome outcome;
    for (std::size_t i = 0; i < route.size(); ++i) {
        const RouteWaypoint& waypoint = route[i];
        const int index = static_cast<int>(i);
        if (references[i] != XPLM_NAV_NOT_FOUND) {
            fms.set_entry_info(kPrimary, index, references[i], 0);
            ++outcome.matched;
        } else {
            set_fms_entry_lat_lon(fms.set_entry_lat_lon_with_id, kPrimary, index, waypoint.latitude, waypoint.longitude,
                                  0, waypoint.identifier.c_str(),
                                  static_cast<unsigned int>(waypoint.identifier.size()));
            outcome.named_coordinates.push_back(waypoint.identifier);
        }
    }
    return outcome;
}

// The plan text the simulator holds now; nothing when it does not fit the buffer whole.
std::optional<std::string> saved_plan_text(const FmsApi& fms) {
    std::string saved(kReadBackBytes, '\0');
    const unsigned int result = fms.save_flight_plan(kPlanTextDevice, saved.data(), kReadBackBytes);
    // The answer counts the terminator; a larger one means the text was cut.
    if (result == 0 || result > kReadBackBytes) return std::nullopt;
    saved.resize(result - 1);
    return saved;
}

// The route and approach as plan text; the simulator builds the procedure. Whether it did is read
// back from the plan it now holds.
bool load_with_approach(const FmsApi& fms, const LoadFlightPlanRequest& request, std::string_view cycle) {
    const std::string text = build_fms_plan_text(request.route, *request.approach, cycle);
    fms.load_flight_plan(kPlanTextDevice, text.c_str(), static_cast<unsigned int>(text.size()));
    const std::optional<std::string> saved = saved_plan_text(fms);
    return saved && plan_text_names_procedure(*saved, request.approach->procedure);
}

// What the FMS held before a load that may be refused, so the pilot keeps his route.
struct EarlierPlan {
    bool empty = false;
    std::optional<std::string> text;
};

EarlierPlan remember_plan(const FmsApi& fms) {
    if (fms.count_entries(kPrimary) == 0) return {true, std::nullopt};
    return {false, saved_plan_text(fms)};
}

// True when the plan is back as it was.
bool restore_plan(const FmsApi& fms, const EarlierPlan& earlier) {
    if (earlier.empty) {
        for (int i = fms.count_entries(kPrimary) - 1; i >= 0; --i) fms.clear_entry(kPrimary, i);
        return fms.count_entries(kPrimary) == 0;
    }
    if (!earlier.text) return false;
    fms.load_flight_plan(kPlanTextDevice, earlier.text->c_str(), static_cast<unsigned int>(earlier.text->size()));
    return true;
}

}  // namespace

std::variant<LoadFlightPlanRequest, LoadFlightPlanRejection> read_load_flight_plan(TextView message) {
    const FieldReader reader(message);
    LoadFlightPlanRequest request;
    for (const TextView element : reader.find_array("waypoints", kMaxRouteElements)) {
        std::optional<RouteWaypoint> waypoint = parse_route_waypoint(element);
        if (!waypoint) return LoadFlightPlanRejection{kInvalidWaypoint};
        request.route.push_back(std::move(*waypoint));
    }
    if (request.route.size() < kMinRouteWaypoints) return LoadFlightPlanRejection{kTooFewWaypoints};
    if (request.route.size() > kMaxRouteWaypoints) return LoadFlightPlanRejection{kTooManyWaypoints};

    request.approach = parse_approach_request(reader);
    if (!request.approach && (contains(message, "\"approachAirport\"") || contains(message, "\"approachProcedure\"")))
        return LoadFlightPlanRejection{kIncompleteApproach};
    if (request.approach) {
        const ApproachRequest& a = *request.approach;
        for (const std::string* name : {&a.airport, &a.procedure, &a.runway, &a.transition})
            if (name->size() > kMaxIdentifierBytes) return LoadFlightPlanRejection{kInvalidWaypoint};
    }
    request.constraints = parse_altitude_constraints(reader);

    auto direct_to = read_target(reader, kDirectToKeys);
    if (auto* rejection = std::get_if<LoadFlightPlanRejection>(&direct_to)) return *rejection;
    request.direct_to = std::move(std::get<std::optional<RouteWaypoint>>(direct_to));
    auto active_leg = read_target(reader, kActiveLegKeys);
    if (auto* rejection = std::get_if<LoadFlightPlanRejection>(&active_leg)) return *rejection;
    request.active_leg = std::move(std::get<std::optional<RouteWaypoint>>(active_leg));
    return request;
}

std::string load_flight_plan_summary(const LoadFlightPlanRequest& request, const LoadFlightPlanOutcome& outcome) {
    std::string summary =
        "Loaded Corvisk route: " + std::to_string(request.route.size()) + " waypoints into the primary FMS";
    const bool approach = request.approach.has_value();
    if (approach) {
        summary += " with " + request.approach->procedure;
        if (!request.approach->transition.empty()) summary += " via " + request.approach->transition;
        summary += ".";
        if (!request.constraints.empty()) {
            summary += " Queued " + std::to_string(request.constraints.size()) + " published VNAV altitude target";
            summary += request.constraints.size() == 1 ? "." : "s.";
        }
    } else {
        summary += " (" + std::to_string(outcome.matched) + " matched X-Plane navdata";
        const auto& named = outcome.named_coordinates;
        if (!named.empty()) {
            summary += ", " + std::to_string(named.size()) + " retained as named coordinates: ";
            for (std::size_t i = 0; i < named.size() && i < kNamedCoordinatesShown; ++i) {
                if (i > 0) summary += ", ";
                summary += named[i];
            }
            if (named.size() > kNamedCoordinatesShown) summary += ", ...";
        }
        summary += ").";
    }

    if (request.direct_to) {
        const std::string& id = request.direct_to->identifier;
        if (approach) {
            summary += " Direct-to " + id + " queued until the simulator procedure plan resolves.";
        } else if (outcome.target_found) {
            summary += " Direct-to " + id + " activated.";
        } else {
            summary += " Route loaded, but " + id + " was not found in the simulator FMS; guidance was not changed.";
        }
    } else if (request.active_leg) {
        const std::string& id = request.active_leg->identifier;
        if (approach) {
            summary += " Active leg to " + id + " queued until the simulator procedure plan resolves.";
        } else if (outcome.target_found) {
            summary += " Active leg to " + id + " restored.";
        } else {
            summary += " Route loaded, but the active leg to " + id +
                       " was not found in the simulator FMS; guidance was not changed.";
        }
    } else {
        summary += " Guidance was not activated.";
    }
    return summary;
}

bool plan_text_names_procedure(std::string_view text, std::string_view procedure) {
    const std::string line = "APP " + std::string(procedure);
    for (std::size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
        const bool starts_line = at == 0 || text[at - 1] == '\n';
        const std::size_t end = at + line.size();
        const bool ends_token = end == text.size() || text[end] == '\r' || text[end] == '\n' || text[end] == ' ' ||
                                text[end] == '\t';
        if (starts_line && ends_token) return true;
    }
    return false;
}

std::string approach_not_accepted_detail(const ApproachRequest& approach) {
    return "X-Plane did not accept " + approach.procedure + " for " + approach.airport +
           ". Confirm the simulator AIRAC contains this published approach.";
}

namespace {

// The plan is in the FMS: shows its start, activates or queues its guidance, then logs and answers.
void finish_load(LoadFlightPlanContext& context, const LoadFlightPlanRequest& plan,
                 const platform::Ipv4Address& sender, LoadFlightPlanOutcome outcome) {
    const FmsApi& fms = context.fms;
    if (fms.count_entries(kPrimary) > 0) fms.set_displayed_entry(kPrimary, 0);

    if (plan.approach) {
        if (plan.direct_to || plan.active_leg || !plan.constraints.empty())
            context.pending_guidance =
                make_pending_guidance(plan.direct_to, plan.active_leg, plan.constraints, context.clock.now_ns());
    } else if (plan.direct_to) {
        const int index = find_fms_entry(fms, kPrimary, *plan.direct_to);
        if (index >= 0) {
            fms.set_direct_to_entry(kPrimary, index);
            fms.set_displayed_entry(kPrimary, index);
            outcome.target_found = true;
        }
    } else if (plan.active_leg) {
        // Index 0 begins the plan: no leg ends there.
        const int index = find_fms_entry(fms, kPrimary, *plan.active_leg);
        if (index >= 1) {
            fms.set_destination_entry(kPrimary, index);
            fms.set_displayed_entry(kPrimary, index);
            outcome.target_found = true;
        }
    }

    context.network.reply(sender, CommandReply::outcome(true, load_flight_plan_summary(plan, outcome)));
}

}  // namespace

void handle_load_flight_plan(const CommandRequest& request, LoadFlightPlanContext& context) {
    // Any load request, even one rejected below, cancels what an earlier one left to do.
    context.pending_guidance.reset();
    if (context.pending_route) {
        context.network.reply(context.pending_route->sender, CommandReply::refused(kRouteReplaced));
        context.pending_route.reset();
    }
    auto reading = read_load_flight_plan(request.text);
    if (const auto* rejection = std::get_if<LoadFlightPlanRejection>(&reading)) {
        reject(context, request, rejection->detail);
        return;
    }
    LoadFlightPlanRequest& plan = std::get<LoadFlightPlanRequest>(reading);
    const FmsApi& fms = context.fms;
    if (!fms.available()) {
        reject(context, request, kFmsUnavailable);
        return;
    }
    if (!plan.approach) {
        context.pending_route.emplace(PendingRouteLoad{std::move(plan), request.sender, {}});
        return;
    }

    const std::optional<std::string> cycle = context.airac_cycle.cycle(simulator_root_folder());
    // Both refusals come after the simulator was asked: the sender is registered, nothing logged.
    if (!cycle) {
        context.network.reply(request.sender, {false, std::string(kAiracUnreadable), {}, true});
        return;
    }
    const EarlierPlan earlier = remember_plan(fms);
    if (!load_with_approach(fms, plan, *cycle)) {
        std::string detail = approach_not_accepted_detail(*plan.approach);
        if (restore_plan(fms, earlier)) detail += kEarlierPlanKept;
        context.network.reply(request.sender, {false, std::move(detail), {}, true});
        return;
    }
    finish_load(context, plan, request.sender, {});
}

void continue_route_load(LoadFlightPlanContext& context, const WorkBudget& budget) {
    if (!context.pending_route) return;
    PendingRouteLoad& load = *context.pending_route;
    if (!load.search.advance(load.plan.route, budget)) return;
    const PendingRouteLoad done = std::move(load);
    context.pending_route.reset();
    finish_load(context, done.plan, done.sender,
                write_direct(context.fms, done.plan.route, done.search.references()));
}

}  // namespace corvisk
