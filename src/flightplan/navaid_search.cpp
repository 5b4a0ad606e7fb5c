#include "flightplan/navaid_search.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "flightplan/fms_matching.h"

namespace corvisk {
namespace {

using Candidate = NavaidSearch::Candidate;

// The route kinds one at a time, for the searches that take exactly one.
constexpr XPLMNavType kRouteKindsEach[] = {xplm_Nav_Airport, xplm_Nav_NDB, xplm_Nav_VOR, xplm_Nav_Fix, xplm_Nav_TACAN};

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

}  // namespace

NavaidSearch::NavaidSearch(RouteWaypoint waypoint) : waypoint_(std::move(waypoint)) {
    if (waypoint_.identifier.empty()) finish();
}

void NavaidSearch::consider(const Candidate& candidate) {
    if (candidate.reference == XPLM_NAV_NOT_FOUND || !candidate.exact) return;
    if (best_.reference == XPLM_NAV_NOT_FOUND || candidate.distance < best_.distance) best_ = candidate;
}

bool NavaidSearch::step() {
    switch (stage_) {
        case Stage::nearest_any: step_nearest_any(); break;
        case Stage::nearest_each_kind: step_nearest_each_kind(); break;
        case Stage::walk: step_walk(); break;
        case Stage::done: break;
    }
    return done();
}

// One search settles the usual case: the nearest entry containing the identifier is it.
void NavaidSearch::step_nearest_any() {
    const Candidate nearest = nearest_containing(waypoint_, kRouteNavaidKinds);
    if (nearest.reference == XPLM_NAV_NOT_FOUND || nearest.exact) {
        best_ = nearest;
        finish();
        return;
    }
    stage_ = Stage::nearest_each_kind;
}

// The search takes fragments, so a nearer entry may only contain the identifier ("SEA" finds KSEA
// before the SEA VOR). Kind by kind: the nearest containing entry of a kind, when exact, is that
// kind's nearest exact one; otherwise the kind is walked later.
void NavaidSearch::step_nearest_each_kind() {
    const XPLMNavType kind = kRouteKindsEach[next_kind_++];
    const Candidate nearest = nearest_containing(waypoint_, kind);
    if (nearest.reference != XPLM_NAV_NOT_FOUND) {
        if (nearest.exact)
            consider(nearest);
        else
            to_walk_.emplace_back(kind, nearest.distance);
    }
    if (next_kind_ == std::size(kRouteKindsEach)) stage_ = Stage::walk;
}

// Every entry of a kind, read a stretch at a time: the nearest with exactly the identifier. A kind
// is skipped when an exact entry already found is no farther than anything of that kind could be.
void NavaidSearch::step_walk() {
    while (walk_next_ == XPLM_NAV_NOT_FOUND) {
        if (walking_ == to_walk_.size()) {
            finish();
            return;
        }
        const auto [kind, nearest_distance] = to_walk_[walking_];
        if (best_.reference != XPLM_NAV_NOT_FOUND && nearest_distance >= best_.distance) {
            ++walking_;
            continue;
        }
        const XPLMNavRef first = XPLMFindFirstNavAidOfType(kind);
        const XPLMNavRef last = XPLMFindLastNavAidOfType(kind);
        if (first == XPLM_NAV_NOT_FOUND || last == XPLM_NAV_NOT_FOUND) {
            ++walking_;
            continue;
        }
        walk_next_ = first;
        walk_last_ = last;
    }

    const XPLMNavType kind = to_walk_[walking_].first;
    for (int read = 0; read < kNavaidWalkStepEntries; ++read) {
        const XPLMNavRef reference = walk_next_;
        XPLMNavType type = xplm_Nav_Unknown;
        const Candidate candidate = describe(reference, waypoint_, &type);
        // Like kinds are grouped, but nothing is lost by checking.
        if (type == kind) consider(candidate);
        walk_next_ = reference == walk_last_ ? XPLM_NAV_NOT_FOUND : XPLMGetNextNavAid(reference);
        if (walk_next_ == XPLM_NAV_NOT_FOUND) {
            ++walking_;
            break;
        }
    }
    if (walk_next_ == XPLM_NAV_NOT_FOUND && walking_ == to_walk_.size()) finish();
}

}  // namespace corvisk
