#include "flightplan/fms_matching.h"

#include <cmath>
#include <string_view>
#include <utility>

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

// The route kinds one at a time, for the searches that take exactly one.
constexpr XPLMNavType kRouteKindsEach[] = {xplm_Nav_Airport, xplm_Nav_NDB, xplm_Nav_VOR, xplm_Nav_Fix, xplm_Nav_TACAN};

struct Candidate {
    XPLMNavRef reference = XPLM_NAV_NOT_FOUND;
    bool exact = false;     // its identifier, normalised, is the waypoint's
    double distance = 0.0;  // from the waypoint, as haversine() orders it
};

// The haversine of the angle between the entry and the waypoint: it orders entries by great-circle
// distance, as the simulator's search does.
double haversine(double latitude, double longitude, const RouteWaypoint& point) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double dlat = std::sin((latitude - point.latitude) * kRadians / 2.0);
    const double dlon = std::sin((longitude - point.longitude) * kRadians / 2.0);
    return dlat * dlat + std::cos(latitude * kRadians) * std::cos(point.latitude * kRadians) * dlon * dlon;
}

// The identifier and distance of a database entry.
Candidate describe(XPLMNavRef reference, const RouteWaypoint& waypoint, XPLMNavType* type = nullptr) {
    float latitude = 0.0f;
    float longitude = 0.0f;
    char identifier[32] = {};
    XPLMGetNavAidInfo(reference, type, &latitude, &longitude, nullptr, nullptr, nullptr, identifier, nullptr, nullptr);
    identifier[sizeof identifier - 1] = '\0';
    // As the search would take it: containing the identifier, and equal to it once normalised.
    const bool exact = std::string_view(identifier).find(waypoint.identifier) != std::string_view::npos &&
                       normalize_identifier(identifier) == waypoint.identifier;
    return {reference, exact, haversine(latitude, longitude, waypoint)};
}

// What the simulator finds nearest the waypoint among `kinds` with the identifier as fragment.
Candidate nearest_containing(const RouteWaypoint& waypoint, XPLMNavType kinds) {
    float latitude = static_cast<float>(waypoint.latitude);
    float longitude = static_cast<float>(waypoint.longitude);
    const XPLMNavRef reference =
        XPLMFindNavAid(nullptr, waypoint.identifier.c_str(), &latitude, &longitude, nullptr, kinds);
    if (reference == XPLM_NAV_NOT_FOUND) return {};
    return describe(reference, waypoint);
}

// Every entry of one kind, read one by one: the nearest with exactly the identifier. Rare (only
// when a nearer entry of the kind merely contains the identifier), and as long as the kind.
Candidate nearest_exact_of_kind(const RouteWaypoint& waypoint, XPLMNavType kind) {
    Candidate best;
    const XPLMNavRef last = XPLMFindLastNavAidOfType(kind);
    XPLMNavRef reference = XPLMFindFirstNavAidOfType(kind);
    if (reference == XPLM_NAV_NOT_FOUND || last == XPLM_NAV_NOT_FOUND) return best;
    for (; reference != XPLM_NAV_NOT_FOUND; reference = XPLMGetNextNavAid(reference)) {
        XPLMNavType type = xplm_Nav_Unknown;
        const Candidate c = describe(reference, waypoint, &type);
        // Like kinds are grouped, but nothing is lost by checking.
        if (type == kind && c.exact && (best.reference == XPLM_NAV_NOT_FOUND || c.distance < best.distance)) best = c;
        if (reference == last) break;
    }
    return best;
}

bool at_position(const PlanEntry& entry, const RouteWaypoint& point) {
    const double dlat = entry.latitude - point.latitude;
    const double dlon = entry.longitude - point.longitude;
    return std::sqrt(dlat * dlat + dlon * dlon) < kPositionMatchDegrees;
}

}  // namespace

XPLMNavRef find_navaid_for_waypoint(const RouteWaypoint& waypoint) {
    if (waypoint.identifier.empty()) return XPLM_NAV_NOT_FOUND;
    // One search settles the usual case: the nearest entry containing the identifier is it.
    const Candidate nearest = nearest_containing(waypoint, kRouteNavaidKinds);
    if (nearest.reference == XPLM_NAV_NOT_FOUND || nearest.exact) return nearest.reference;

    // The search takes fragments, so a nearer entry may only contain the identifier ("SEA" finds
    // KSEA before the SEA VOR). Kind by kind: the nearest containing entry of a kind, when exact,
    // is that kind's nearest exact one; otherwise the kind is walked, unless an exact entry
    // already found is no farther than anything of that kind could be.
    Candidate best;
    std::vector<std::pair<XPLMNavType, double>> to_walk;
    for (const XPLMNavType kind : kRouteKindsEach) {
        const Candidate c = nearest_containing(waypoint, kind);
        if (c.reference == XPLM_NAV_NOT_FOUND) continue;
        if (c.exact) {
            if (best.reference == XPLM_NAV_NOT_FOUND || c.distance < best.distance) best = c;
        } else {
            to_walk.emplace_back(kind, c.distance);
        }
    }
    for (const auto& [kind, nearest_distance] : to_walk) {
        if (best.reference != XPLM_NAV_NOT_FOUND && nearest_distance >= best.distance) continue;
        const Candidate c = nearest_exact_of_kind(waypoint, kind);
        if (c.reference != XPLM_NAV_NOT_FOUND && (best.reference == XPLM_NAV_NOT_FOUND || c.distance < best.distance))
            best = c;
    }
    return best.reference;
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
