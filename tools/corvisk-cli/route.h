#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvisk-cli/messages.h"
#include "corvisk-cli/send.h"

namespace corvisk::cli {

// The route limits the plug-in enforces, checked here too so a mistyped route never leaves.
inline constexpr std::size_t kMinRouteWaypoints = 2;
inline constexpr std::size_t kMaxRouteWaypoints = 100;

// What is wrong with a point by the plug-in's rules (latitude -90..90, longitude -180..180, an
// identifier with at least one letter or digit); absent when nothing is.
std::optional<std::string> point_problem(const RoutePoint& point);

struct RouteArgs {
    ExchangeOptions exchange;
    std::vector<RouteWaypoint> waypoints;  // given on the command line
    std::optional<std::string> fms_file;   // or read from this flight plan file ("-": standard input)
    std::optional<RouteApproach> approach;
    std::vector<AltitudeConstraint> constraints;
    std::optional<std::string> direct_to;  // identifiers of waypoints of the route
    std::optional<std::string> active_leg;
    bool help = false;
};

inline constexpr std::string_view kRouteUsage =
    "route WAYPOINT...|--fms FILE [--approach AIRPORT/PROCEDURE/RUNWAY[/TRANSITION]] [--direct-to ID] "
    "[--active-leg ID] [--constraint ID:LAT,LON:FT[:RESTRICTION]]... [--plugin HOST:PORT] [--timeout S]";

// The arguments after "route", each WAYPOINT as ID:LAT,LON[:TYPE]. Checks what can be checked
// before a flight plan file is read; on a usage error absent, with the reason in `error`.
std::optional<RouteArgs> parse_route_args(std::span<const std::string_view> args, std::string& error);

// The command from the arguments and the route's waypoints (the command line's or a file's). A
// file's approach counts when --approach does not replace it. Usage errors (the route's size, a
// point out of range, --direct-to or --active-leg naming no waypoint) return absent with `error`.
std::optional<RouteRequest> route_request(const RouteArgs& args, std::vector<RouteWaypoint> waypoints,
                                          std::optional<RouteApproach> file_approach, std::string& error);

std::string route_help();

}  // namespace corvisk::cli
