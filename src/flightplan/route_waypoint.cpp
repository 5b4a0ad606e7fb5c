#include "flightplan/route_waypoint.h"

#include "core/identifiers.h"

namespace corvisk {

std::string normalize_identifier(std::string_view text) { return upper_alphanumeric(text); }

std::optional<RouteWaypoint> parse_route_waypoint(const FieldReader& object) {
    const std::optional<std::string> identifier = object.find_string({"id", "identifier", "fix"});
    const std::optional<double> latitude = object.find_number({"latitude", "lat"});
    const std::optional<double> longitude = object.find_number({"longitude", "lon", "lng"});
    if (!identifier || !latitude || !longitude) return std::nullopt;
    RouteWaypoint waypoint;
    waypoint.identifier = normalize_identifier(*identifier);
    waypoint.type = object.find_string({"type", "kind"}).value_or(std::string());
    waypoint.latitude = *latitude;
    waypoint.longitude = *longitude;
    if (waypoint.identifier.empty() || waypoint.identifier.size() > kMaxIdentifierBytes) return std::nullopt;
    if (!(waypoint.latitude >= -90.0 && waypoint.latitude <= 90.0)) return std::nullopt;
    if (!(waypoint.longitude >= -180.0 && waypoint.longitude <= 180.0)) return std::nullopt;
    return waypoint;
}

std::optional<RouteWaypoint> parse_route_waypoint(TextView object_text) {
    const FieldReader object(object_text);
    return parse_route_waypoint(object);
}

}  // namespace corvisk
