#pragma once
// The published approach a route asks for, and the approach's VNAV altitude targets.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flightplan/route_waypoint.h"
#include "json/field_index.h"

namespace corvisk {

struct ApproachRequest {
    std::string airport;     // normalize_identifier, never empty
    std::string procedure;   // normalize_procedure_token, never empty
    std::string runway;      // normalize_procedure_token, never empty
    std::string transition;  // normalize_procedure_token, empty for none
};

struct AltitudeConstraint {
    RouteWaypoint fix;
    int altitude_ft = 0;      // whole feet, 1 to 60000
    std::string restriction;  // as received; only tells duplicates apart
};

// The FMS holds 100 entries, so more distinct targets than that cannot all have a place; the rest
// are skipped like unusable ones. This also bounds the work of every retry of the pending guidance.
inline constexpr std::size_t kMaxAltitudeConstraints = 100;
// Elements looked at, usable or not: a datagram of thousands of empty ones costs no more.
inline constexpr std::size_t kMaxAltitudeConstraintElements = 4 * kMaxAltitudeConstraints;

// ASCII letters, digits and the dash, letters upper-cased: "r 16-l" becomes "R16-L".
std::string normalize_procedure_token(std::string_view text);

// Absent unless airport, procedure and runway are all there and non-empty once normalised.
std::optional<ApproachRequest> parse_approach_request(const FieldReader& message);

// Usable altitude targets in message order, duplicates (same fix, altitude and restriction) and
// targets past kMaxAltitudeConstraints dropped. Nothing here is an error.
std::vector<AltitudeConstraint> parse_altitude_constraints(const FieldReader& message);

// A target's altitude in whole feet (halves away from zero) when it lies in 1..60000 once rounded.
// The range is checked before rounding, so no out-of-range double is ever converted.
std::optional<int> usable_altitude_ft(double altitude_ft);

}  // namespace corvisk
