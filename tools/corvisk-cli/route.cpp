#include "corvisk-cli/route.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "corvisk-cli/args.h"

namespace corvisk::cli {
namespace {

constexpr OptionSpec kRouteOptions[] = {
    {"--plugin", true},    {"--timeout", true},    {"--fms", true},        {"--approach", true},
    {"--direct-to", true}, {"--active-leg", true}, {"--constraint", true},
};

bool is_letter_or_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits `text` at its first ':'; the part after it is absent when there is no ':'.
std::pair<std::string_view, std::optional<std::string_view>> split_colon(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return {text, std::nullopt};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// "ID:LAT,LON" followed by ":" and the rest, which is returned in `rest` (absent without it).
std::optional<RoutePoint> parse_point(std::string_view text, std::optional<std::string_view>& rest) {
    const auto [id, after_id] = split_colon(text);
    if (!after_id) return std::nullopt;
    const auto [degrees, after_degrees] = split_colon(*after_id);
    const auto coordinates = parse_coordinates(degrees);
    if (!coordinates) return std::nullopt;
    rest = after_degrees;
    return RoutePoint{std::string(id), coordinates->latitude, coordinates->longitude};
}

// ID:LAT,LON[:TYPE]; a TYPE may hold further colons.
std::optional<RouteWaypoint> parse_waypoint(std::string_view text) {
    std::optional<std::string_view> type;
    auto point = parse_point(text, type);
    if (!point || (type && type->empty())) return std::nullopt;
    RouteWaypoint waypoint{std::move(*point), std::nullopt};
    if (type) waypoint.type = std::string(*type);
    return waypoint;
}

// ID:LAT,LON:FT[:RESTRICTION]
std::optional<AltitudeConstraint> parse_constraint(std::string_view text) {
    std::optional<std::string_view> rest;
    auto point = parse_point(text, rest);
    if (!point || !rest) return std::nullopt;
    const auto [feet, restriction] = split_colon(*rest);
    const auto altitude = parse_finite(feet);
    if (!altitude || (restriction && restriction->empty())) return std::nullopt;
    AltitudeConstraint constraint{std::move(*point), *altitude, std::nullopt};
    if (restriction) constraint.restriction = std::string(*restriction);
    return constraint;
}

// AIRPORT/PROCEDURE/RUNWAY[/TRANSITION], no part empty.
std::optional<RouteApproach> parse_approach(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto slash = text.find('/', start);
        parts.emplace_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
    if (std::ranges::any_of(parts, [](const std::string& part) { return part.empty(); })) return std::nullopt;
    RouteApproach approach{parts[0], parts[1], parts[2], std::nullopt};
    if (parts.size() == 4) approach.transition = parts[3];
    return approach;
}

// The first waypoint of the route named `id` (one place may be flown through twice, a round
// trip's airport for one; its coordinates are the same each time).
std::optional<RoutePoint> find_waypoint(const std::vector<RouteWaypoint>& waypoints, const std::string& id,
                                        std::string_view option, std::string& error) {
    for (const RouteWaypoint& waypoint : waypoints)
        if (waypoint.point.id == id) return waypoint.point;
    error = std::string(option) + " '" + id + "': no waypoint of the route is named " + id;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> point_problem(const RoutePoint& point) {
    if (std::ranges::none_of(point.id, is_letter_or_digit)) {
        return "the identifier '" + point.id + "' has no letter or digit";
    }
    if (!(point.latitude >= -90 && point.latitude <= 90)) {
        return "latitude " + format_number(point.latitude) + " is outside -90..90";
    }
    if (!(point.longitude >= -180 && point.longitude <= 180)) {
        return "longitude " + format_number(point.longitude) + " is outside -180..180";
    }
    return std::nullopt;
}

std::optional<RouteArgs> parse_route_args(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kRouteOptions, std::numeric_limits<std::size_t>::max(), error);
    if (!scanned) return std::nullopt;
    RouteArgs parsed;
    parsed.help = scanned->help;
    for (const ScannedOption& option : scanned->options) {
        bool handled = false;
        if (!read_exchange_option(option, parsed.exchange, handled, error)) return std::nullopt;
        if (handled) continue;
        if (option.name == "--fms") {
            parsed.fms_file = std::string(option.value);
        } else if (option.name == "--approach") {
            parsed.approach = parse_approach(option.value);
            if (!parsed.approach) {
                error = shown(option) + ": give AIRPORT/PROCEDURE/RUNWAY[/TRANSITION], such as KPDX/I10R/RW10R";
                return std::nullopt;
            }
        } else if (option.name == "--constraint") {
            auto constraint = parse_constraint(option.value);
            if (!constraint) {
                error = shown(option) + ": give ID:LAT,LON:FT[:RESTRICTION], such as HELNS:45.6,-122.4:2500:at";
                return std::nullopt;
            }
            if (const auto problem = point_problem(constraint->point)) {
                error = shown(option) + ": " + *problem;
                return std::nullopt;
            }
            parsed.constraints.push_back(std::move(*constraint));
        } else {
            // --direct-to or --active-leg: which waypoint they name is known once the route is.
            if (option.value.empty()) {
                error = std::string(option.name) + " needs the identifier of a waypoint of the route";
                return std::nullopt;
            }
            (option.name == "--direct-to" ? parsed.direct_to : parsed.active_leg) = std::string(option.value);
        }
    }
    if (parsed.help) return parsed;
    if (parsed.fms_file && !scanned->positionals.empty()) {
        error = "give the waypoints or --fms FILE, not both";
        return std::nullopt;
    }
    if (!parsed.fms_file && scanned->positionals.empty()) {
        error = "give the route's waypoints as ID:LAT,LON[:TYPE], or --fms FILE";
        return std::nullopt;
    }
    for (const std::string_view text : scanned->positionals) {
        auto waypoint = parse_waypoint(text);
        if (!waypoint) {
            error =
                "waypoint '" + std::string(text) + "': give ID:LAT,LON[:TYPE], such as KSEA:47.449,-122.309:airport";
            return std::nullopt;
        }
        parsed.waypoints.push_back(std::move(*waypoint));
    }
    return parsed;
}

std::optional<RouteRequest> route_request(const RouteArgs& args, std::vector<RouteWaypoint> waypoints,
                                          std::optional<RouteApproach> file_approach, std::string& error) {
    if (waypoints.size() < kMinRouteWaypoints || waypoints.size() > kMaxRouteWaypoints) {
        error = "a route has " + std::to_string(kMinRouteWaypoints) + " to " + std::to_string(kMaxRouteWaypoints) +
                " waypoints, not " + std::to_string(waypoints.size());
        return std::nullopt;
    }
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        if (const auto problem = point_problem(waypoints[i].point)) {
            error = "waypoint " + std::to_string(i + 1) + " (" + waypoints[i].point.id + "): " + *problem;
            return std::nullopt;
        }
    }
    RouteRequest request;
    if (args.direct_to && !(request.direct_to = find_waypoint(waypoints, *args.direct_to, "--direct-to", error))) {
        return std::nullopt;
    }
    if (args.active_leg && !(request.active_leg = find_waypoint(waypoints, *args.active_leg, "--active-leg", error))) {
        return std::nullopt;
    }
    request.waypoints = std::move(waypoints);
    request.approach = args.approach ? args.approach : std::move(file_approach);
    request.constraints = args.constraints;
    return request;
}

std::string route_help() {
    return "usage: corvisk-cli " + std::string(kRouteUsage) +
           "\n"
           "\n"
           "Loads a route of 2 to 100 waypoints into the FMS, with an approach if one is given\n"
           "(corvisk.sim.load_flight_plan), and prints the acknowledgement. The route and the\n"
           "options are checked as the plug-in checks them before anything is sent.\n"
           "\n"
           "  WAYPOINT        ID:LAT,LON[:TYPE] in degrees, in the order flown; TYPE is free text\n"
           "                  such as airport, vor, ndb, fix or coordinate\n"
           "  --fms FILE      the route of an X-Plane flight plan file instead (version 1100 or 3;\n"
           "                  - reads standard input); with ADES, DESRWY and APP (and APPTRANS)\n"
           "                  it names the approach too\n"
           "  --approach AIRPORT/PROCEDURE/RUNWAY[/TRANSITION]\n"
           "                  the approach, such as KPDX/I10R/RW10R; replaces the file's\n"
           "  --direct-to ID  fly direct to the first waypoint of the route named ID\n"
           "  --active-leg ID make the leg to the first waypoint named ID the active one\n"
           "  --constraint ID:LAT,LON:FT[:RESTRICTION]\n"
           "                  an approach altitude constraint, such as HELNS:45.6,-122.4:2500:at;\n"
           "                  repeat it for more\n" +
           exchange_help();
}

}  // namespace corvisk::cli
