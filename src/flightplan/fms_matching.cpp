#include "flightplan/fms_matching.h"

#include <cmath>

#include "flightplan/navaid_search.h"

namespace corvisk {
namespace {

PlanEntry read_entry(const FmsApi& fms, XPLMNavFlightPlan plan, int index) {
    char identifier[256] = {};
    XPLMNavType type = xplm_Nav_Unknown;
    XPLMNavRef reference = XPLM_NAV_NOT_FOUND;
    int altitude = 0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    fms.get_entry_info(plan, index, &type, identifier, &reference, &altitude, &latitude, &longitude);
    identifier[sizeof identifier - 1] = '\0';
    return {normalize_identifier(identifier), reference, static_cast<double>(latitude), static_cast<double>(longitude)};
}

bool at_position(const PlanEntry& entry, const RouteWaypoint& point) {
    const double dlat = entry.latitude - point.latitude;
    const double dlon = entry.longitude - point.longitude;
    return std::sqrt(dlat * dlat + dlon * dlon) < kPositionMatchDegrees;
}

}  // namespace

XPLMNavRef find_navaid_for_waypoint(const RouteWaypoint& waypoint) {
    NavaidSearch search(waypoint);
    while (!search.step()) {
    }
    return search.result();
}

int find_fms_entry(const FmsApi& fms, XPLMNavFlightPlan plan, const RouteWaypoint& target) {
    const int count = fms.count_entries(plan);
    int first_at_position = -1;
    int first_by_identifier = -1;
    for (int i = 0; i < count; ++i) {
        const PlanEntry entry = read_entry(fms, plan, i);
        const bool by_identifier = entry.identifier == target.identifier;
        const bool by_position = at_position(entry, target);
        if (by_identifier && by_position) return i;
        if (by_position && first_at_position < 0) first_at_position = i;
        if (by_identifier && first_by_identifier < 0) first_by_identifier = i;
    }
    return first_at_position >= 0 ? first_at_position : first_by_identifier;
}

std::vector<PlanEntry> read_plan_entries(const FmsApi& fms, XPLMNavFlightPlan plan) {
    std::vector<PlanEntry> entries;
    const int count = fms.count_entries(plan);
    for (int i = 0; i < count; ++i) entries.push_back(read_entry(fms, plan, i));
    return entries;
}

int apply_altitude_constraint(const FmsApi& fms, XPLMNavFlightPlan plan, const std::vector<PlanEntry>& entries,
                              const AltitudeConstraint& constraint) {
    int written = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PlanEntry& entry = entries[i];
        const bool matches = entry.identifier == constraint.fix.identifier || at_position(entry, constraint.fix);
        // A plain lat/lon point cannot carry an altitude target.
        if (!matches || entry.reference == XPLM_NAV_NOT_FOUND) continue;
        fms.set_entry_info(plan, static_cast<int>(i), entry.reference, constraint.altitude_ft);
        ++written;
    }
    return written;
}

int apply_altitude_constraint(const FmsApi& fms, XPLMNavFlightPlan plan, const AltitudeConstraint& constraint) {
    return apply_altitude_constraint(fms, plan, read_plan_entries(fms, plan), constraint);
}

}  // namespace corvisk
