#include "flightplan/approach_request.h"

#include <cmath>
#include <set>

#include "core/identifiers.h"

namespace corvisk {
namespace {

// Exactly the values that round (halves away from zero) to 1..60000.
constexpr double kLowestAltitudeFt = 0.5;
constexpr double kAboveHighestAltitudeFt = 60000.5;

}  // namespace

std::string normalize_procedure_token(std::string_view text) { return upper_alphanumeric(text, true); }

std::optional<ApproachRequest> parse_approach_request(const FieldReader& message) {
    const std::optional<std::string> airport = message.find_string({"approachAirport"});
    const std::optional<std::string> procedure = message.find_string({"approachProcedure"});
    if (!airport || !procedure) return std::nullopt;
    ApproachRequest approach;
    approach.airport = normalize_identifier(*airport);
    approach.procedure = normalize_procedure_token(*procedure);
    approach.runway = normalize_procedure_token(message.find_string({"approachRunway"}).value_or(std::string()));
    approach.transition =
        normalize_procedure_token(message.find_string({"approachTransition"}).value_or(std::string()));
    if (approach.airport.empty() || approach.procedure.empty() || approach.runway.empty()) return std::nullopt;
    return approach;
}

std::optional<int> usable_altitude_ft(double altitude_ft) {
    if (!(altitude_ft >= kLowestAltitudeFt && altitude_ft < kAboveHighestAltitudeFt)) return std::nullopt;
    return static_cast<int>(std::round(altitude_ft));
}

std::vector<AltitudeConstraint> parse_altitude_constraints(const FieldReader& message) {
    std::vector<AltitudeConstraint> constraints;
    std::set<std::string, std::less<>> seen;
    for (const TextView element : message.find_array("approachAltitudeConstraints", kMaxAltitudeConstraintElements)) {
        if (constraints.size() >= kMaxAltitudeConstraints) break;
        const FieldReader object(element);
        std::optional<RouteWaypoint> fix = parse_route_waypoint(object);
        if (!fix) continue;
        const std::optional<double> altitude = object.find_number({"altitudeFt", "altitude_ft"});
        if (!altitude) continue;
        const std::optional<int> altitude_ft = usable_altitude_ft(*altitude);
        if (!altitude_ft) continue;
        std::string restriction = object.find_string({"restriction", "restrictionText"}).value_or(std::string());
        std::string key = fix->identifier + "|" + std::to_string(*altitude_ft) + "|" + restriction;
        if (!seen.insert(std::move(key)).second) continue;
        constraints.push_back({std::move(*fix), *altitude_ft, std::move(restriction)});
    }
    return constraints;
}

}  // namespace corvisk
