#pragma once
// The one waypoint record the flight plan commands share, and the identifier rule every
// comparison with the simulator's data goes through.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/field_index.h"

namespace corvisk {

struct RouteWaypoint {
    std::string identifier;  // normalised, never empty in a valid waypoint
    std::string type;        // "type"/"kind" as received, possibly empty
    double latitude = 0.0;   // degrees north
    double longitude = 0.0;  // degrees east
};

// The longest identifier the simulator's FMS and navigation data take (their name buffers hold
// 32 bytes with the terminator); a longer one names nothing there.
inline constexpr std::size_t kMaxIdentifierBytes = 31;

// ASCII letters and digits only, upper-cased: "k-sea 1" becomes "KSEA1".
std::string normalize_identifier(std::string_view text);

// One waypoint object of a message: identifier (1 to kMaxIdentifierBytes once normalised),
// latitude in [-90, 90], longitude in [-180, 180].
std::optional<RouteWaypoint> parse_route_waypoint(const FieldReader& object);
std::optional<RouteWaypoint> parse_route_waypoint(TextView object_text);

}  // namespace corvisk
