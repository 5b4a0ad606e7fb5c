// Time, the flight loop, the demo flight model and user placement.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "attitude.h"
#include "autopilot.h"
#include "state.h"
#include "violations.h"

namespace simhost::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadiusM = 6371000.0;
constexpr double kGravity = 9.80665;
// Positive intervals shorter than this are treated as this, so run() always makes progress.
constexpr std::int64_t kMinIntervalNs = 1'000'000;

double wrap_360(double degrees) {
    double r = std::fmod(degrees, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

std::int64_t seconds_to_ns(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1e9)); }

// Writes speed and heading into the velocity datarefs (OpenGL axes: x east, y up, z south).
void write_velocity(double groundspeed, double track_deg, double vertical_mps) {
    const double rad = track_deg * kPi / 180.0;
    write("sim/flightmodel/position/local_vx", groundspeed * std::sin(rad));
    write("sim/flightmodel/position/local_vy", vertical_mps);
    write("sim/flightmodel/position/local_vz", -groundspeed * std::cos(rad));
}

// ---- The demo flight model ----

constexpr double kFeetPerMetre = 3.280839895;
constexpr double kFpmPerMps = kFeetPerMetre * 60.0;
constexpr double kMpsPerKnot = 0.514444;

// Its own pattern: a gentle rate-one-sixth turn with slow climbs and descents of up to 500 ft/min.
constexpr double kCruiseTurnRateDegPerSec = 0.5;
constexpr double kCruiseCycleSec = 120.0;
constexpr double kCruiseCycleFpm = 500.0;
// A light single at its best-rate-of-climb speed, and a comfortable descent.
constexpr double kMaxClimbFpm = 700.0;
constexpr double kMaxDescentFpm = 1000.0;
// Capture: the rate eases off in proportion to what is left (4 fpm per foot: from 175 ft out at
// full climb), but never below 100 fpm, so the preselect is reached, not approached forever.
constexpr double kCaptureFpmPerFoot = 4.0;
constexpr double kSlowestCaptureFpm = 100.0;
// About 0.15 g: changes of vertical speed are felt, not jolts.
constexpr double kVerticalAccelFpmPerSec = 300.0;
constexpr double kSpeedChangeKtPerSec = 1.5;
// Heading hold: a bank that fades as the heading comes up, at most a standard-rate turn.
constexpr double kHeadingGainPerSec = 0.5;
constexpr double kMaxTurnRateDegPerSec = 3.0;
constexpr double kHeadingCapturedDeg = 0.01;
// Final approach: the usual glide path, flown down to this height above the terrain.
constexpr double kGlidePathDeg = 3.0;
constexpr double kApproachFloorAglFt = 50.0;
// Pitch is the flight path plus an angle of attack of 2 degrees at 120 kt, growing with the
// square of the slow-down (the lift it takes), floored so a stopped aircraft is not standing up.
constexpr double kCruiseAttackDeg = 2.0;
constexpr double kCruiseKnots = 120.0;
constexpr double kSlowestKnots = 50.0;

double wrap_180(double degrees) {
    const double r = wrap_360(degrees);
    return r > 180.0 ? r - 360.0 : r;
}

double move_toward(double value, double target, double max_step) {
    if (value < target) return std::min(value + max_step, target);
    return std::max(value - max_step, target);
}

// The first of `paths` the aircraft has, read as a finite number; else `fallback`.
double read_first(std::initializer_list<const char*> paths, double fallback) {
    for (const char* path : paths) {
        if (!find(path)) continue;
        const double value = read(path);
        if (std::isfinite(value)) return value;
    }
    return fallback;
}

int fire_count(const State& s, const char* path) {
    const auto it = s.commands.find(std::string_view(path));
    return it == s.commands.end() ? 0 : it->second->fired;
}

// What was asked since the last step: a placement starts the approach; a level change starts FLC
// (after the placement, when both came in one step, as the guidance would then be the newer ask);
// the heading command holds the heading preselect until the next placement.
void notice_requests(State& s) {
    FlightModelState& fm = s.flight_model;
    if (s.placements_effective != fm.placements_seen) {
        fm.placements_seen = s.placements_effective;
        fm.mode = FlightMode::approach;
        fm.heading_hold = false;
        // The placement leaves the aircraft level.
        fm.vertical_speed_fpm = 0.0;
    }
    // The mode buttons toggle: a press that switched the mode off ends it, as in the cockpit.
    const bool flc_engaged = read("sim/cockpit2/autopilot/speed_status") != 0.0;
    if (const int fired = fire_count(s, "sim/autopilot/level_change"); fired != fm.level_change_seen) {
        fm.level_change_seen = fired;
        if (flc_engaged) fm.mode = FlightMode::flc;
    }
    if (fm.mode == FlightMode::flc && !flc_engaged) fm.mode = FlightMode::cruise;
    const bool heading_engaged = read("sim/cockpit2/autopilot/heading_status") != 0.0;
    if (const int fired = fire_count(s, "sim/autopilot/heading"); fired != fm.heading_seen) {
        fm.heading_seen = fired;
        fm.heading_hold = heading_engaged;
    }
    if (!heading_engaged) fm.heading_hold = false;
}

struct VerticalStep {
    double altitude_ft;
    double vertical_speed_fpm;
};

// One step of an FLC climb or descent towards `target_ft`: the rate the capture asks for, eased
// in; arriving within the step levels off exactly at the target.
VerticalStep capture_altitude(double altitude_ft, double target_ft, double vertical_speed_fpm, double dt) {
    const double error = target_ft - altitude_ft;
    double wanted = 0.0;
    if (error != 0.0) {
        wanted = std::copysign(std::max(std::fabs(error) * kCaptureFpmPerFoot, kSlowestCaptureFpm), error);
        wanted = std::clamp(wanted, -kMaxDescentFpm, kMaxClimbFpm);
    }
    const double vs = move_toward(vertical_speed_fpm, wanted, kVerticalAccelFpmPerSec * dt);
    const double next = altitude_ft + vs * dt / 60.0;
    if ((error >= 0.0 && next >= target_ft && vs >= 0.0) || (error <= 0.0 && next <= target_ft && vs <= 0.0)) {
        return {target_ft, 0.0};
    }
    return {next, vs};
}

}  // namespace
}  // namespace simhost::detail

using simhost::detail::guarded_void;
using simhost::detail::state;

namespace simhost::detail {

void deliver_due_placement(State& s) {
    if (!s.pending_placement || s.frames < s.pending_placement->due_frame) return;
    const Placement p = s.pending_placement->placement;
    s.pending_placement.reset();
    ++s.placements_effective;
    // The aircraft is re-initialised there: level, flying straight at the given speed, clean and
    // with the gear down; whatever was written to these in the meantime is gone.
    write("sim/flightmodel/position/latitude", p.latitude);
    write("sim/flightmodel/position/longitude", p.longitude);
    write("sim/flightmodel/position/elevation", p.elevation_m_msl);
    write("sim/flightmodel/position/y_agl", p.elevation_m_msl - s.terrain_m);
    write_attitude(p.heading_true, 0.0, 0.0);
    write("sim/flightmodel/position/hpath", p.heading_true);
    write_magnetic_headings(p.heading_true);
    write("sim/flightmodel/position/groundspeed", p.speed_mps);
    write("sim/flightmodel/position/vh_ind_fpm", 0.0);
    write_velocity(p.speed_mps, p.heading_true, 0.0);
    write("sim/flightmodel/controls/flaprqst", 0.0);
    write("sim/cockpit2/controls/flap_handle_deploy_ratio", 0.0);
    write("sim/cockpit2/controls/gear_handle_down", 1.0);
}

}  // namespace simhost::detail

extern "C" {

XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval, void* inRefcon) {
    guarded_void([&] {
        simhost::detail::State& s = state();
        ++s.register_count;
        if (!inFlightLoop) return;
        // One callback at a time is all the plug-in uses; a new registration replaces the old.
        s.loop = simhost::detail::FlightLoop{inFlightLoop, inRefcon, inInterval, s.clock_ns};
        s.last_interval = inInterval;
    });
}

XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon) {
    guarded_void([&] {
        simhost::detail::State& s = state();
        ++s.unregister_count;
        if (s.loop && s.loop->callback == inFlightLoop && s.loop->refcon == inRefcon) s.loop.reset();
    });
}

XPLM_API void XPLMPlaceUserAtLocation(double latitudeDegrees, double longitudeDegrees, float elevationMetersMSL,
                                      float headingDegreesTrue, float speedMetersPerSecond) {
    guarded_void([&] {
        using namespace simhost::detail;
        if (!check_position("XPLMPlaceUserAtLocation", latitudeDegrees, longitudeDegrees) ||
            !check_finite("XPLMPlaceUserAtLocation", {{"elevation", elevationMetersMSL},
                                                      {"heading", headingDegreesTrue},
                                                      {"speed", speedMetersPerSecond}}))
            return;
        State& s = state();
        s.placement = simhost::Placement{latitudeDegrees, longitudeDegrees, elevationMetersMSL, headingDegreesTrue,
                                         speedMetersPerSecond};
        ++s.placements;
        // X-Plane places the aircraft once the scenery there is loaded: a few frames later. A newer
        // request replaces one still waiting.
        s.pending_placement = PendingPlacement{*s.placement, s.frames + s.placement_delay_frames};
    });
}

}  // extern "C"

namespace simhost {

std::int64_t clock_ns() { return state().clock_ns; }

void set_clock_ns(std::int64_t ns) {
    detail::State& s = state();
    s.clock_ns = ns;
    detail::publish_clock(s);
    detail::blend_weather(s);
}

void advance(double seconds) {
    // Monotonic: the clock never runs backwards through advance().
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    set_clock_ns(clock_ns() + detail::seconds_to_ns(seconds));
}

bool flight_loop_registered() { return state().loop.has_value(); }
int flight_loop_register_count() { return state().register_count; }
int flight_loop_unregister_count() { return state().unregister_count; }
float flight_loop_interval() { return state().last_interval; }
int tick_count() { return state().ticks; }

std::optional<std::int64_t> flight_loop_next_call_ns() {
    const detail::State& s = state();
    if (!s.loop || s.loop->interval == 0.0f || !std::isfinite(s.loop->interval)) return std::nullopt;
    const float interval = s.loop->interval;
    if (interval > 0.0f)
        return s.loop->last_call_ns + std::max(detail::seconds_to_ns(interval), detail::kMinIntervalNs);
    const std::int64_t frames = std::max<std::int64_t>(1, std::llround(-static_cast<double>(interval)));
    return s.loop->last_call_ns + frames * kFrameNs;
}

float tick() {
    detail::State& s = state();
    if (s.in_callback) return 0.0f;
    // A simulator frame, plug-in or not: a due placement takes effect, and the physics leaves the
    // Euler angles following the quaternion again.
    ++s.frames;
    detail::deliver_due_placement(s);
    detail::attitude_from_quaternion();
    if (!s.loop) return 0.0f;
    const detail::FlightLoop loop = *s.loop;
    const float elapsed = static_cast<float>(static_cast<double>(s.clock_ns - loop.last_call_ns) / 1e9);
    s.loop->last_call_ns = s.clock_ns;
    const int counter = ++s.ticks;
    detail::deliver_due_procedure(s);
    const int registrations_before = s.register_count;
    s.in_callback = true;
    const float result = loop.callback(elapsed, elapsed, counter, loop.refcon);
    s.in_callback = false;
    detail::settle_weather(s);
    // The callback may have unregistered itself or registered anew; then its result is moot.
    if (s.loop && s.register_count == registrations_before && s.loop->callback == loop.callback &&
        s.loop->refcon == loop.refcon) {
        s.loop->interval = result;
        s.last_interval = result;
    }
    return result;
}

void as_flight_loop_callback(const std::function<void()>& body) {
    detail::State& s = state();
    const bool was_in_callback = s.in_callback;
    s.in_callback = true;
    body();
    s.in_callback = was_in_callback;
    if (!was_in_callback) detail::settle_weather(s);
}

int run(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
    const std::int64_t end = clock_ns() + detail::seconds_to_ns(seconds);
    int ticks = 0;
    for (;;) {
        std::optional<std::int64_t> due = flight_loop_next_call_ns();
        if (!due || *due >= end) break;
        // An overdue call (the clock was advanced past it) happens now, never in the past.
        if (*due > clock_ns()) set_clock_ns(*due);
        tick();
        ++ticks;
    }
    if (end > clock_ns()) set_clock_ns(end);
    return ticks;
}

void step_flight_model(double dt) {
    using namespace detail;
    State& s = state();
    if (!std::isfinite(dt) || dt <= 0.0) return;
    if (read("sim/time/paused") != 0.0) return;
    s.model_time_s += dt;
    FlightModelState& fm = s.flight_model;
    notice_requests(s);

    const double elevation_before = read("sim/flightmodel/position/elevation");
    const double altitude_ft = elevation_before * kFeetPerMetre;
    double groundspeed = read("sim/flightmodel/position/groundspeed");
    double track = read("sim/flightmodel/position/hpath");

    // Lateral: the gentle turn, unless the autopilot holds a heading or the approach runs straight.
    double turn_rate = kCruiseTurnRateDegPerSec;
    if (fm.mode == FlightMode::approach) {
        turn_rate = 0.0;
    } else if (fm.heading_hold) {
        const double wanted_true =
            read_first({"sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", "sim/cockpit/autopilot/heading_mag"},
                       wrap_360(track - kMagneticVariationDeg)) +
            kMagneticVariationDeg;
        const double error = wrap_180(wanted_true - track);
        // The step never turns past the heading; the last hundredth of a degree is simply taken.
        const double rate = std::clamp(error * kHeadingGainPerSec, -kMaxTurnRateDegPerSec, kMaxTurnRateDegPerSec);
        if (std::fabs(error) <= std::max(std::fabs(rate) * dt, kHeadingCapturedDeg)) {
            track = wrap_360(wanted_true);
            turn_rate = 0.0;
        } else {
            turn_rate = rate;
        }
    }
    if (turn_rate != 0.0) track = wrap_360(track + turn_rate * dt);

    // Speed: FLC flies the speed preselect (indicated taken as ground speed: no wind, no density
    // correction in this model); otherwise the speed stays as it is.
    if (fm.mode == FlightMode::flc) {
        const double wanted_mps =
            read_first({"sim/cockpit2/autopilot/airspeed_dial_kts", "sim/cockpit/autopilot/airspeed"},
                       groundspeed / kMpsPerKnot) *
            kMpsPerKnot;
        if (std::isfinite(wanted_mps) && wanted_mps > 0.0) {
            groundspeed = move_toward(groundspeed, wanted_mps, kSpeedChangeKtPerSec * kMpsPerKnot * dt);
        }
    }

    // Vertical: what the mode asks for, reached at a bounded vertical acceleration.
    double elevation = 0.0;
    const double vs_before = fm.vertical_speed_fpm;
    if (fm.mode == FlightMode::flc) {
        const double target_ft =
            read_first({"sim/cockpit2/autopilot/altitude_dial_ft", "sim/cockpit/autopilot/altitude"}, altitude_ft);
        const VerticalStep v = capture_altitude(altitude_ft, target_ft, vs_before, dt);
        fm.vertical_speed_fpm = v.vertical_speed_fpm;
        elevation = v.altitude_ft / kFeetPerMetre;
    } else {
        double wanted_fpm = 0.0;
        if (fm.mode == FlightMode::approach) {
            wanted_fpm = -groundspeed * std::tan(kGlidePathDeg * kPi / 180.0) * kFpmPerMps;
        } else {
            wanted_fpm = kCruiseCycleFpm * std::sin(2.0 * kPi * s.model_time_s / kCruiseCycleSec);
        }
        fm.vertical_speed_fpm = move_toward(vs_before, wanted_fpm, kVerticalAccelFpmPerSec * dt);
        elevation = elevation_before + fm.vertical_speed_fpm / kFpmPerMps * dt;
        if (fm.mode == FlightMode::approach) {
            // Near the ground the approach levels off and flies on at that height.
            const double floor = s.terrain_m + kApproachFloorAglFt / kFeetPerMetre;
            if (elevation <= floor) {
                elevation = std::min(elevation_before, floor);
                fm.vertical_speed_fpm = 0.0;
            }
        }
    }
    if (elevation <= s.terrain_m) {
        // On the ground (a preselect below it): nothing sinks any further.
        elevation = s.terrain_m;
        fm.vertical_speed_fpm = std::max(fm.vertical_speed_fpm, 0.0);
    }
    const double vs_mps = fm.vertical_speed_fpm / kFpmPerMps;

    const double latitude = read("sim/flightmodel/position/latitude");
    const double distance = groundspeed * dt;
    const double track_rad = track * kPi / 180.0;
    const double new_latitude = latitude + (distance * std::cos(track_rad) / kEarthRadiusM) * 180.0 / kPi;
    const double cos_lat = std::max(std::cos(latitude * kPi / 180.0), 1e-6);
    const double new_longitude = read("sim/flightmodel/position/longitude") +
                                 (distance * std::sin(track_rad) / (kEarthRadiusM * cos_lat)) * 180.0 / kPi;

    const double bank_rad = std::atan(groundspeed * turn_rate * kPi / 180.0 / kGravity);
    // Attitude: the flight path plus the angle of attack, which grows as the aircraft slows.
    const double knots = std::max(groundspeed / kMpsPerKnot, kSlowestKnots);
    const double attack_deg = kCruiseAttackDeg * (kCruiseKnots / knots) * (kCruiseKnots / knots);
    const double pitch_deg = attack_deg + std::atan2(vs_mps, std::max(groundspeed, 1.0)) * 180.0 / kPi;
    const double vertical_accel = (fm.vertical_speed_fpm - vs_before) / kFpmPerMps / dt;

    write("sim/flightmodel/position/latitude", new_latitude);
    write("sim/flightmodel/position/longitude", new_longitude);
    write("sim/flightmodel/position/elevation", elevation);
    write("sim/flightmodel/position/y_agl", elevation - s.terrain_m);
    write("sim/flightmodel/position/hpath", track);
    write_attitude(track, pitch_deg, bank_rad * 180.0 / kPi);
    write_magnetic_headings(track);
    write("sim/flightmodel/position/groundspeed", groundspeed);
    write("sim/flightmodel/position/vh_ind_fpm", fm.vertical_speed_fpm);
    write_velocity(groundspeed, track, vs_mps);
    write("sim/flightmodel/forces/g_nrml", 1.0 / std::cos(bank_rad) + vertical_accel / kGravity);
    write("sim/flightmodel/forces/g_axil", 0.0);
    write("sim/flightmodel/forces/g_side", 0.0);

    // The weather at the aircraft follows its altitude and the regional sea-level values.
    const double qnh = read("sim/weather/region/qnh_pas", 101325.0);
    const double ambient = temperature_at_c(elevation, read("sim/weather/region/sealevel_temperature_c", 15.0));
    write("sim/weather/aircraft/barometer_current_pas", pressure_at_pa(elevation, qnh));
    write("sim/weather/aircraft/temperature_ambient_deg_c", ambient);
    write("sim/weather/aircraft/temperature_leadingedge_deg_c", ambient + groundspeed * groundspeed / 2010.0);

    // Simulator time: zulu wraps at midnight; the local date turns when local time does.
    const double zulu = std::fmod(read("sim/time/zulu_time_sec") + dt, 86400.0);
    const double local_before = read("sim/time/local_time_sec");
    const double local = std::fmod(local_before + dt, 86400.0);
    write("sim/time/zulu_time_sec", zulu);
    write("sim/time/local_time_sec", local);
    if (local < local_before) {
        write("sim/time/local_date_days", std::fmod(read("sim/time/local_date_days") + 1.0, 365.0));
    }

    // Having moved, the aircraft may now be nearest another weather report.
    follow_weather_reports(s);
}

std::optional<Placement> last_placement() { return state().placement; }
int placement_count() { return state().placements; }
int placements_taken_effect() { return state().placements_effective; }
bool set_placement_delay_frames(int frames) {
    if (frames < 1) return false;
    state().placement_delay_frames = frames;
    return true;
}
void set_terrain_elevation(double metres_msl) { state().terrain_m = metres_msl; }

}  // namespace simhost
