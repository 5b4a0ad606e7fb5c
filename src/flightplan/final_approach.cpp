#include "flightplan/final_approach.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/angles.h"
#include "core/datarefs.h"
#include "core/format.h"
#include "core/log.h"
#include "core/geo.h"
#include "core/numbers.h"
#include "core/simulator_calls.h"
#include "core/units.h"
#include "json/field_index.h"
#include "xplm.h"

namespace corvisk {
namespace {

using units::kFeetPerMetre;
using units::kRadiansPerDegree;

constexpr double kDefaultDistanceNm = 1.0;
constexpr double kDefaultGlidePathDeg = 3.0;
constexpr double kDefaultSpeedKt = 70.0;
constexpr double kDefaultFlapRatio = 1.0;
// A zero distance would put the aircraft on the threshold at zero height; a zero or negative
// path would do the same to the height.
constexpr double kMinDistanceNm = 0.05;
constexpr double kMinGlidePathDeg = 0.1;
// The longest final a setup places the aircraft on. Beyond it the geometry stops meaning an
// approach (and, far enough, the great-circle step and the glide-path height overflow).
constexpr double kMaxDistanceNm = 50.0;

constexpr std::string_view kMissingHeading = "Missing runway heading.";
constexpr std::string_view kMissingPosition = "Missing latitude/longitude or runway threshold coordinates.";
constexpr std::string_view kPositionOutOfRange = "Final approach position is out of range.";
constexpr std::string_view kThresholdOutOfRange = "Runway threshold position is out of range.";
constexpr std::string_view kValuesOutOfRange = "Final approach values are out of range.";
constexpr std::string_view kDistanceOutOfRange = "Final approach distance is out of range.";

bool in_range(double value, double limit) { return value >= -limit && value <= limit; }

}  // namespace

std::variant<FinalApproachPlan, FinalApproachRejection> read_final_approach(TextView message,
                                                                            double current_elevation_ft) {
    // One pass over the datagram; every field below is looked up in what it recorded.
    const FieldReader reader(message);
    const std::optional<double> runway_heading =
        reader.find_number({"runwayHeadingDeg", "runway_heading_deg", "headingDeg", "heading_deg", "runwayHeading"});
    const std::optional<double> latitude = reader.find_number({"latitude", "lat"});
    const std::optional<double> longitude = reader.find_number({"longitude", "lon", "lng"});
    const std::optional<double> threshold_latitude = reader.find_number({"thresholdLatitude", "threshold_latitude"});
    const std::optional<double> threshold_longitude = reader.find_number({"thresholdLongitude", "threshold_longitude"});
    const double threshold_elevation_ft =
        reader
            .find_number({"thresholdElevationFt", "threshold_elevation_ft", "runwayElevationFt", "runway_elevation_ft"})
            .value_or(current_elevation_ft);
    const double distance_nm = reader.find_number({"distanceNm", "distance_nm"}).value_or(kDefaultDistanceNm);
    const double glide_path_deg =
        reader.find_number({"glidepathDeg", "glidepath_deg", "glideSlopeDeg", "glideslope_deg"})
            .value_or(kDefaultGlidePathDeg);
    const std::optional<double> height_given =
        reader.find_number({"altitudeAglFt", "altitude_agl_ft", "aglFt", "agl_ft"});
    const double speed_kt =
        reader.find_number({"groundSpeedKt", "groundspeedKt", "speedKt", "speed_kt"}).value_or(kDefaultSpeedKt);
    const double flap_value = reader.find_number({"flapRatio", "flap_ratio", "flaps"}).value_or(kDefaultFlapRatio);

    FinalApproachPlan plan;
    plan.gear_down = reader.find_bool({"gearDown", "gear_down"}).value_or(true);
    plan.parking_brake = reader.find_bool({"parkingBrake", "parking_brake"}).value_or(false);
    plan.paused = reader.find_bool({"paused", "pause"}).value_or(false);
    plan.pitch_deg = reader.find_number({"pitchDeg", "pitch_deg"}).value_or(0.0);
    plan.bank_deg = reader.find_number({"bankDeg", "bank_deg"}).value_or(0.0);

    if (!runway_heading) return FinalApproachRejection{kMissingHeading};
    if (distance_nm > kMaxDistanceNm) return FinalApproachRejection{kDistanceOutOfRange};

    const double used_distance_nm = std::max(distance_nm, kMinDistanceNm);
    if (latitude && longitude) {
        if (!in_range(*latitude, 90.0) || !in_range(*longitude, 180.0))
            return FinalApproachRejection{kPositionOutOfRange};
        plan.position = {*latitude, *longitude};
    } else if (threshold_latitude && threshold_longitude) {
        // Outside these ranges the great-circle formulas give a point, but not one the app meant.
        if (!in_range(*threshold_latitude, 90.0) || !in_range(*threshold_longitude, 180.0))
            return FinalApproachRejection{kThresholdOutOfRange};
        const double reciprocal = normalize_heading_360(*runway_heading + 180.0);
        plan.position = destination_point(*threshold_latitude, *threshold_longitude, reciprocal, used_distance_nm);
        // Inputs in range can still compute to no place at all; the simulator must never get it.
        if (!usable_position(plan.position.latitude, plan.position.longitude))
            return FinalApproachRejection{kPositionOutOfRange};
    } else {
        return FinalApproachRejection{kMissingPosition};
    }

    plan.height_ft = height_given.value_or(std::tan(std::max(glide_path_deg, kMinGlidePathDeg) * kRadiansPerDegree) *
                                           used_distance_nm * units::kFeetPerNauticalMile);
    plan.altitude_ft = reader.find_number({"altitudeFt", "altitude_ft", "elevationFt", "elevation_ft"})
                           .value_or(plan.height_ft + threshold_elevation_ft);
    plan.glide_path_deg = glide_path_deg;
    plan.speed_kt = speed_kt;

    plan.heading_deg = normalize_heading_360(*runway_heading);
    plan.speed_mps = std::max(speed_kt, 0.0) / units::kKnotsPerMetrePerSecond;
    plan.altitude_m = plan.altitude_ft / kFeetPerMetre;
    plan.flaps = std::max(std::min(flap_value, 1.0), 0.0);
    const double heading_rad = plan.heading_deg * kRadiansPerDegree;
    plan.velocity_x = std::sin(heading_rad) * plan.speed_mps;
    plan.velocity_z = -std::cos(heading_rad) * plan.speed_mps;

    // The simulator must never be handed infinity, and a write skipped for it would leave the
    // aircraft half placed; the shown height must be a number too.
    const double float_values[] = {plan.altitude_m, plan.heading_deg, plan.speed_mps, plan.pitch_deg,
                                   plan.bank_deg,   plan.velocity_x,  plan.velocity_z};
    if (!std::isfinite(plan.height_ft) ||
        !std::all_of(std::begin(float_values), std::end(float_values), finite_as_float))
        return FinalApproachRejection{kValuesOutOfRange};
    return plan;
}

std::string final_approach_summary(const FinalApproachPlan& plan, int writes) {
    // Glide path and speed as the app sent them: the floors and the clamp at zero only keep the
    // formulas sane.
    std::string summary = "Set final approach lat ";
    append_fixed(summary, plan.position.latitude, 6);
    summary += " lon ";
    append_fixed(summary, plan.position.longitude, 6);
    summary += " heading ";
    append_fixed(summary, plan.heading_deg, 1);
    summary += " altitude ";
    append_fixed(summary, plan.altitude_ft, 1);
    summary += " ft (";
    append_fixed(summary, plan.height_ft, 1);
    summary += " ft AGL on ";
    append_fixed(summary, plan.glide_path_deg, 1);
    summary += " deg path), speed ";
    append_fixed(summary, plan.speed_kt, 1);
    summary += " kt, flaps ";
    append_fixed(summary, plan.flaps, 1);
    summary += plan.gear_down ? ", gear down" : ", gear up";
    summary += ". Placement requested; dataref writes: ";
    summary += std::to_string(writes);
    summary += ".";
    return summary;
}

namespace {

// How near the placed point the aircraft must be for the placement to count as done: it flies on
// at approach speed from the moment it is there.
constexpr double kPlacedWithinNm = 0.3;
constexpr double kPlacedWithinM = 100.0;

struct StateWrite {
    enum class Kind { float_value, double_value, int_value, quaternion } kind;
    XPLMDataRef handle;
    double value = 0.0;
};

// Heading, pitch and bank (degrees) as X-Plane's attitude quaternion (w, x, y, z): the yaw-pitch-
// roll sequence ("Positioning Aircraft in X-Plane").
std::array<double, 4> attitude_quaternion(double heading_deg, double pitch_deg, double bank_deg) {
    const double h = heading_deg * kRadiansPerDegree / 2, p = pitch_deg * kRadiansPerDegree / 2,
                 b = bank_deg * kRadiansPerDegree / 2;
    const double cy = std::cos(h), sy = std::sin(h), cp = std::cos(p), sp = std::sin(p), cr = std::cos(b),
                 sr = std::sin(b);
    return {cy * cp * cr + sy * sp * sr, cy * cp * sr - sy * sp * cr, cy * sp * cr + sy * cp * sr,
            sy * cp * cr - cy * sp * sr};
}

// The aircraft's state after the placement, in the order it is written.
std::vector<StateWrite> state_writes(const FinalApproachPlan& plan, const PositionBindings& p,
                                     const FinalApproachBindings& b) {
    using K = StateWrite::Kind;
    return {
        {K::double_value, p.latitude, plan.position.latitude},
        {K::double_value, p.longitude, plan.position.longitude},
        {K::double_value, b.position_elevation, plan.altitude_m},
        {K::float_value, b.psi, plan.heading_deg},
        {K::float_value, b.hpath, plan.heading_deg},
        {K::float_value, b.theta, plan.pitch_deg},
        {K::float_value, b.phi, plan.bank_deg},
        {K::quaternion, b.attitude_quaternion, 0.0},
        {K::float_value, b.groundspeed, plan.speed_mps},
        {K::float_value, b.local_vx, plan.velocity_x},
        {K::float_value, b.local_vy, 0.0},
        {K::float_value, b.local_vz, plan.velocity_z},
        {K::float_value, b.flap_handle_deploy_ratio, plan.flaps},
        {K::float_value, b.flap_request, plan.flaps},
        {K::int_value, b.gear_handle_down, plan.gear_down ? 1.0 : 0.0},
        {K::float_value, b.parking_brake_ratio, plan.parking_brake ? 1.0 : 0.0},
        {K::int_value, b.paused, plan.paused ? 1.0 : 0.0},
    };
}

// Whether the write would take place now, and (with `perform`) doing it.
bool apply(const StateWrite& w, const FinalApproachPlan& plan, bool perform) {
    switch (w.kind) {
        case StateWrite::Kind::float_value:
            return perform ? set_dataref_float_checked(w.handle, w.value) : can_set_float(w.handle, w.value);
        case StateWrite::Kind::double_value:
            return perform ? set_dataref_double_checked(w.handle, w.value) : can_set_double(w.handle, w.value);
        case StateWrite::Kind::int_value:
            return perform ? set_dataref_int_checked(w.handle, static_cast<int>(w.value)) : dataref_writable(w.handle);
        case StateWrite::Kind::quaternion: {
            const std::array<double, 4> q = attitude_quaternion(plan.heading_deg, plan.pitch_deg, plan.bank_deg);
            return perform ? set_dataref_floats_checked(w.handle, q.data(), 4) : can_set_floats(w.handle, q.data(), 4);
        }
    }
    return false;
}

double great_circle_nm(double lat1, double lon1, double lat2, double lon2) {
    const double phi1 = lat1 * kRadiansPerDegree, phi2 = lat2 * kRadiansPerDegree;
    const double dphi = (lat2 - lat1) * kRadiansPerDegree, dlambda = (lon2 - lon1) * kRadiansPerDegree;
    const double a = std::sin(dphi / 2) * std::sin(dphi / 2) +
                     std::cos(phi1) * std::cos(phi2) * std::sin(dlambda / 2) * std::sin(dlambda / 2);
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(std::max(1.0 - a, 0.0))) * 6371000.0 /
           units::kMetresPerNauticalMile;
}

// Whether the aircraft stands at the placement's point (and altitude).
bool aircraft_at(const PositionBindings& p, const FinalApproachPlan& plan) {
    if (!p.latitude || !p.longitude || !p.elevation) return false;
    const double latitude = XPLMGetDatad(p.latitude);
    const double longitude = XPLMGetDatad(p.longitude);
    const double elevation_m = XPLMGetDatad(p.elevation);
    return great_circle_nm(latitude, longitude, plan.position.latitude, plan.position.longitude) <= kPlacedWithinNm &&
           std::fabs(elevation_m - plan.altitude_m) <= kPlacedWithinM;
}

}  // namespace

void handle_setup_final(const CommandRequest& request, FinalApproachContext& context) {
    const PositionBindings& p = context.position;
    const FinalApproachBindings& b = context.bindings;
    // The aircraft's own elevation stands in for a threshold elevation the app does not know.
    const double current_elevation_ft =
        p.elevation != nullptr ? static_cast<double>(XPLMGetDataf(p.elevation)) * kFeetPerMetre : 0.0;
    const auto reading = read_final_approach(request.text, current_elevation_ft);
    if (const auto* rejection = std::get_if<FinalApproachRejection>(&reading)) {
        context.network.reply(request.sender, CommandReply::refused(rejection->detail));
        return;
    }
    const FinalApproachPlan& plan = std::get<FinalApproachPlan>(reading);

    // The plan was checked as it was read; should a value still be unusable here, nothing is
    // placed or written and the app hears so.
    if (!place_user_at_location(plan.position.latitude, plan.position.longitude, plan.altitude_m, plan.heading_deg,
                                plan.speed_mps)) {
        context.network.reply(request.sender, CommandReply::refused(kValuesOutOfRange));
        return;
    }

    // The placement alone leaves the aircraft level, clean and at the speed given; the state asked
    // for is written once the aircraft is there (a newer request replaces one still waiting).
    int writes = 1;
    for (const StateWrite& w : state_writes(plan, p, b)) writes += apply(w, plan, false) ? 1 : 0;
    if (writes > 1) context.pending = PendingFinalApproach{plan, context.clock.now_ns(), aircraft_at(p, plan)};

    context.network.reply(request.sender, CommandReply::outcome(writes > 0, final_approach_summary(plan, writes)));
}

void final_approach_tick(FinalApproachContext& context) {
    if (!context.pending) return;
    const PendingFinalApproach& pending = *context.pending;
    const PositionBindings& p = context.position;
    if (context.clock.now_ns() - pending.queued_ns >= kPlacementWaitNs) {
        log_message(
            "The final approach placement did not take effect within 10 s; the speed, attitude, flaps and gear it "
            "asked for were not set.");
        context.pending.reset();
        return;
    }
    if (!aircraft_at(p, pending.plan)) return;
    if (pending.started_there && context.clock.now_ns() - pending.queued_ns < kAlreadyThereWaitNs) return;
    const FinalApproachPlan plan = pending.plan;
    context.pending.reset();
    for (const StateWrite& w : state_writes(plan, p, context.bindings)) apply(w, plan, true);
}

}  // namespace corvisk
