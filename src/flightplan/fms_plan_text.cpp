#include "flightplan/fms_plan_text.h"

#include "core/format.h"

namespace corvisk {
namespace {

constexpr int kAirportCode = 1;

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

int fms_type_code(const RouteWaypoint& waypoint) {
    const std::string type = normalize_identifier(waypoint.type);
    if (type == "AIRPORT" || type == "APT") return kAirportCode;
    if (contains(type, "NDB")) return 2;
    if (contains(type, "VOR")) return 3;
    if (contains(type, "TACAN")) return 3;
    if (contains(type, "COORDINATE") || contains(type, "VECTOR") || contains(type, "PRESENT")) return 28;
    if (waypoint.identifier == "PPOS") return 28;
    return 11;
}

std::string build_fms_plan_text(std::span<const RouteWaypoint> waypoints, const ApproachRequest& approach,
                                std::string_view cycle) {
    std::string text = "I\n1100 Version\nCYCLE ";
    text += cycle;
    text += '\n';
    const bool departs_airport = !waypoints.empty() && fms_type_code(waypoints.front()) == kAirportCode;
    if (!waypoints.empty()) {
        text += departs_airport ? "ADEP " : "DEP ";
        text += waypoints.front().identifier;
        text += '\n';
    }
    text += "ADES " + approach.airport + "\n";
    text += "DESRWY " + approach.runway + "\n";
    text += "APP " + approach.procedure + "\n";
    if (!approach.transition.empty()) text += "APPTRANS " + approach.transition + "\n";
    text += "NUMENR " + std::to_string(waypoints.size()) + "\n";
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        const RouteWaypoint& waypoint = waypoints[i];
        const int code = fms_type_code(waypoint);
        std::string_view via = "DRCT";
        if (i + 1 == waypoints.size()) {
            via = "ADES";
        } else if (i == 0 && code == kAirportCode) {
            via = "ADEP";
        }
        text += std::to_string(code);
        text += ' ';
        text += waypoint.identifier;
        text += ' ';
        text += via;
        text += " 0.000000 ";
        append_fixed(text, waypoint.latitude, 6);
        text += ' ';
        append_fixed(text, waypoint.longitude, 6);
        text += '\n';
    }
    return text;
}

}  // namespace corvisk
