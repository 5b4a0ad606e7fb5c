#include "flightplan/final_approach.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/angles.h"
#include "core/bindings.h"
#include "core/format.h"
#include "core/log.h"
#include "core/numbers.h"
#include "net/client_registry.h"
#include "net/command_ack.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / kPi;

constexpr double kFeetPerMetre = 3.280839895;
constexpr double kFeetPerNauticalMile = 6076.12;
constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kEarthRadiusM = 6371000.0;
constexpr double kKnotsPerMetrePerSecond = 1.943844492;

constexpr double kDefaultDistanceNm = 1.0;
constexpr double kDefaultGlidePathDeg = 3.0;
constexpr double kDefaultSpeedKt = 70.0;
constexpr double kDefaultFlapRatio = 1.0;
// A zero distance would put the aircraft on the threshold at zero height; a zero or negative
// path would do the same to the height.
constexpr double kMinDistanceNm = 0.05;
constexpr double kMinGlidePathDeg = 0.1;

constexpr std::string_view kTypeTexts[] = {"corvisk.sim.setup_final", "CorviskSetupFinal", "setup_final"};

constexpr std::string_view kMissingHeading = "Missing runway heading.";
constexpr std::string_view kMissingPosition = "Missing latitude/longitude or runway threshold coordinates.";
constexpr std::string_view kPositionOutOfRange = "Final approach position is out of range.";
constexpr std::string_view kThresholdOutOfRange = "Runway threshold position is out of range.";
constexpr std::string_view kValuesOutOfRange = "Final approach values are out of range.";

// ---- longitude wrapping ----

// Into [-180, 180] as "subtract 360 while above 180, add 360 while below -180" would, but in
// bounded time: that loop never ends for a longitude such as 1e20 (1e20 - 360 == 1e20). The
// remainder is exact, so wherever the loop's steps are exact the result is the same.
double wrap_longitude(double longitude) {
    if (longitude >= -180.0 && longitude <= 180.0) return longitude;
    double r = std::fmod(longitude, 360.0);
    if (r > 180.0) r -= 360.0;
    if (r < -180.0) r += 360.0;
    return r + 0.0;  // the loop ends on +0, never on -0
}

// ---- the command ----

bool is_setup_final(TextView datagram) {
    for (std::string_view text : kTypeTexts)
        if (datagram.find(text) != TextView::npos) return true;
    return false;
}

bool in_range(double value, double limit) { return value >= -limit && value <= limit; }

void reject(const platform::Ipv4Address& sender, std::string_view detail) { send_command_ack(sender, false, detail); }

bool set_int_if_writable(XPLMDataRef handle, int value) {
    if (handle == nullptr || XPLMCanWriteDataRef(handle) == 0) return false;
    XPLMSetDatai(handle, value);
    return true;
}

}  // namespace

GeoPoint destination_point(double latitude, double longitude, double bearing_deg, double distance_nm) {
    const double d = distance_nm * kMetresPerNauticalMile / kEarthRadiusM;
    const double lat1 = latitude * kRadiansPerDegree;
    const double bearing = bearing_deg * kRadiansPerDegree;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
    const double delta_lon =
        std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
    // The start longitude stays in degrees: a round trip through radians would blur it.
    return {lat2 * kDegreesPerRadian, wrap_longitude(longitude + delta_lon * kDegreesPerRadian)};
}

bool handle_setup_final(TextView datagram, const platform::Ipv4Address& sender) {
    if (!is_setup_final(datagram)) return false;
    const SimBindings& b = bindings();

    const std::optional<double> runway_heading = json_find_number(
        datagram, {"runwayHeadingDeg", "runway_heading_deg", "headingDeg", "heading_deg", "runwayHeading"});
    const std::optional<double> latitude = json_find_number(datagram, {"latitude", "lat"});
    const std::optional<double> longitude = json_find_number(datagram, {"longitude", "lon", "lng"});
    const std::optional<double> threshold_latitude =
        json_find_number(datagram, {"thresholdLatitude", "threshold_latitude"});
    const std::optional<double> threshold_longitude =
        json_find_number(datagram, {"thresholdLongitude", "threshold_longitude"});
    // The aircraft's own elevation stands in for a threshold elevation the app does not know.
    const double current_elevation_ft =
        b.elevation != nullptr ? static_cast<double>(XPLMGetDataf(b.elevation)) * kFeetPerMetre : 0.0;
    const double threshold_elevation_ft = json_find_number(datagram, {"thresholdElevationFt", "threshold_elevation_ft",
                                                                      "runwayElevationFt", "runway_elevation_ft"})
                                              .value_or(current_elevation_ft);
    const double distance_nm = json_find_number(datagram, {"distanceNm", "distance_nm"}).value_or(kDefaultDistanceNm);
    const double glide_path_deg =
        json_find_number(datagram, {"glidepathDeg", "glidepath_deg", "glideSlopeDeg", "glideslope_deg"})
            .value_or(kDefaultGlidePathDeg);
    const std::optional<double> height_given =
        json_find_number(datagram, {"altitudeAglFt", "altitude_agl_ft", "aglFt", "agl_ft"});
    const double speed_kt =
        json_find_number(datagram, {"groundSpeedKt", "groundspeedKt", "speedKt", "speed_kt"}).value_or(kDefaultSpeedKt);
    const double flap_value =
        json_find_number(datagram, {"flapRatio", "flap_ratio", "flaps"}).value_or(kDefaultFlapRatio);
    const bool gear_down = json_find_bool(datagram, {"gearDown", "gear_down"}).value_or(true);
    const bool parking_brake = json_find_bool(datagram, {"parkingBrake", "parking_brake"}).value_or(false);
    const bool paused = json_find_bool(datagram, {"paused", "pause"}).value_or(false);
    const double pitch_deg = json_find_number(datagram, {"pitchDeg", "pitch_deg"}).value_or(0.0);
    const double bank_deg = json_find_number(datagram, {"bankDeg", "bank_deg"}).value_or(0.0);

    if (!runway_heading) {
        reject(sender, kMissingHeading);
        return true;
    }

    const double used_distance_nm = std::max(distance_nm, kMinDistanceNm);
    GeoPoint position;
    if (latitude && longitude) {
        if (!in_range(*latitude, 90.0) || !in_range(*longitude, 180.0)) {
            reject(sender, kPositionOutOfRange);
            return true;
        }
        position = {*latitude, *longitude};
    } else if (threshold_latitude && threshold_longitude) {
        // Outside these ranges the great-circle formulas give a point, but not one the app meant.
        if (!in_range(*threshold_latitude, 90.0) || !in_range(*threshold_longitude, 180.0)) {
            reject(sender, kThresholdOutOfRange);
            return true;
        }
        const double reciprocal = normalize_heading_360(*runway_heading + 180.0);
        position = destination_point(*threshold_latitude, *threshold_longitude, reciprocal, used_distance_nm);
    } else {
        reject(sender, kMissingPosition);
        return true;
    }

    const double height_ft =
        height_given.value_or(std::tan(std::max(glide_path_deg, kMinGlidePathDeg) * kRadiansPerDegree) *
                              used_distance_nm * kFeetPerNauticalMile);
    const double altitude_ft = json_find_number(datagram, {"altitudeFt", "altitude_ft", "elevationFt", "elevation_ft"})
                                   .value_or(height_ft + threshold_elevation_ft);

    const double heading = normalize_heading_360(*runway_heading);
    const double speed_mps = std::max(speed_kt, 0.0) / kKnotsPerMetrePerSecond;
    const double altitude_m = altitude_ft / kFeetPerMetre;
    const double flaps = std::max(std::min(flap_value, 1.0), 0.0);
    const double heading_rad = heading * kRadiansPerDegree;
    const double velocity_x = std::sin(heading_rad) * speed_mps;
    const double velocity_z = -std::cos(heading_rad) * speed_mps;

    // The simulator must never be handed infinity, and a write skipped for it would leave the
    // aircraft half placed; the shown height must be a number too.
    const double float_values[] = {altitude_m, heading, speed_mps, pitch_deg, bank_deg, velocity_x, velocity_z};
    if (!std::isfinite(height_ft) || !std::all_of(std::begin(float_values), std::end(float_values), finite_as_float)) {
        reject(sender, kValuesOutOfRange);
        return true;
    }

    XPLMPlaceUserAtLocation(position.latitude, position.longitude, static_cast<float>(altitude_m),
                            static_cast<float>(heading), static_cast<float>(speed_mps));

    // The placement alone leaves the aircraft level, clean and briefly at the old state; these
    // writes make it fly the approach at once.
    int writes = 1;
    writes += set_dataref_double_checked(b.latitude, position.latitude);
    writes += set_dataref_double_checked(b.longitude, position.longitude);
    writes += set_dataref_double_checked(b.position_elevation, altitude_m);
    writes += set_dataref_float_checked(b.psi, heading);
    writes += set_dataref_float_checked(b.hpath, heading);
    writes += set_dataref_float_checked(b.theta, pitch_deg);
    writes += set_dataref_float_checked(b.phi, bank_deg);
    writes += set_dataref_float_checked(b.groundspeed, speed_mps);
    writes += set_dataref_float_checked(b.local_vx, velocity_x);
    writes += set_dataref_float_checked(b.local_vy, 0.0);
    writes += set_dataref_float_checked(b.local_vz, velocity_z);
    writes += set_dataref_float_checked(b.flap_handle_deploy_ratio, flaps);
    writes += set_dataref_float_checked(b.flap_request, flaps);
    writes += set_int_if_writable(b.gear_handle_down, gear_down ? 1 : 0);
    writes += set_dataref_float_checked(b.parking_brake_ratio, parking_brake ? 1.0 : 0.0);
    writes += set_int_if_writable(b.paused, paused ? 1 : 0);

    // Glide path and speed as the app sent them: the floors and the clamp at zero only keep the
    // formulas sane.
    std::string summary = "Set final approach lat ";
    append_fixed(summary, position.latitude, 6);
    summary += " lon ";
    append_fixed(summary, position.longitude, 6);
    summary += " heading ";
    append_fixed(summary, heading, 1);
    summary += " altitude ";
    append_fixed(summary, altitude_ft, 1);
    summary += " ft (";
    append_fixed(summary, height_ft, 1);
    summary += " ft AGL on ";
    append_fixed(summary, glide_path_deg, 1);
    summary += " deg path), speed ";
    append_fixed(summary, speed_kt, 1);
    summary += " kt, flaps ";
    append_fixed(summary, flaps, 1);
    summary += gear_down ? ", gear down" : ", gear up";
    summary += ". Placement requested; dataref writes: ";
    summary += std::to_string(writes);
    summary += ".";

    log_message(summary);
    send_command_ack(sender, writes > 0, summary);
    register_client(sender);
    return true;
}

}  // namespace corvisk
