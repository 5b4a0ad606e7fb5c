// Time, the flight loop, the demo flight model and user placement.
#include <algorithm>
#include <cmath>

#include "state.h"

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

}  // namespace
}  // namespace simhost::detail

using simhost::detail::guarded_void;
using simhost::detail::state;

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
        State& s = state();
        s.placement = simhost::Placement{latitudeDegrees, longitudeDegrees, elevationMetersMSL, headingDegreesTrue,
                                         speedMetersPerSecond};
        ++s.placements;
        // The aircraft is there at once, level and flying straight at the given speed.
        write("sim/flightmodel/position/latitude", latitudeDegrees);
        write("sim/flightmodel/position/longitude", longitudeDegrees);
        write("sim/flightmodel/position/elevation", elevationMetersMSL);
        write("sim/flightmodel/position/y_agl", elevationMetersMSL - s.terrain_m);
        write("sim/flightmodel/position/psi", headingDegreesTrue);
        write("sim/flightmodel/position/hpath", headingDegreesTrue);
        write("sim/flightmodel/position/magpsi", wrap_360(headingDegreesTrue - kMagneticVariationDeg));
        write("sim/flightmodel/position/groundspeed", speedMetersPerSecond);
        write("sim/flightmodel/position/theta", 0.0);
        write("sim/flightmodel/position/phi", 0.0);
        write("sim/flightmodel/position/vh_ind_fpm", 0.0);
        write_velocity(speedMetersPerSecond, headingDegreesTrue, 0.0);
    });
}

}  // extern "C"

namespace simhost {

std::int64_t clock_ns() { return state().clock_ns; }

void set_clock_ns(std::int64_t ns) {
    detail::State& s = state();
    s.clock_ns = ns;
    detail::publish_clock(s);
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
    if (!s.loop || s.in_callback) return 0.0f;
    const detail::FlightLoop loop = *s.loop;
    const float elapsed = static_cast<float>(static_cast<double>(s.clock_ns - loop.last_call_ns) / 1e9);
    s.loop->last_call_ns = s.clock_ns;
    const int counter = ++s.ticks;
    const int registrations_before = s.register_count;
    s.in_callback = true;
    const float result = loop.callback(elapsed, elapsed, counter, loop.refcon);
    s.in_callback = false;
    // The callback may have unregistered itself or registered anew; then its result is moot.
    if (s.loop && s.register_count == registrations_before && s.loop->callback == loop.callback &&
        s.loop->refcon == loop.refcon) {
        s.loop->interval = result;
        s.last_interval = result;
    }
    return result;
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

    // A gentle rate-one-sixth turn with slow climbs and descents of up to 500 ft/min.
    constexpr double kTurnRateDegPerSec = 0.5;
    constexpr double kClimbCycleSec = 120.0;
    const double groundspeed = read("sim/flightmodel/position/groundspeed");
    const double track = wrap_360(read("sim/flightmodel/position/hpath") + kTurnRateDegPerSec * dt);
    const double vs_fpm = 500.0 * std::sin(2.0 * kPi * s.model_time_s / kClimbCycleSec);
    const double vs_mps = vs_fpm * 0.3048 / 60.0;

    const double latitude = read("sim/flightmodel/position/latitude");
    const double distance = groundspeed * dt;
    const double track_rad = track * kPi / 180.0;
    const double new_latitude = latitude + (distance * std::cos(track_rad) / kEarthRadiusM) * 180.0 / kPi;
    const double cos_lat = std::max(std::cos(latitude * kPi / 180.0), 1e-6);
    const double new_longitude = read("sim/flightmodel/position/longitude") +
                                 (distance * std::sin(track_rad) / (kEarthRadiusM * cos_lat)) * 180.0 / kPi;
    const double elevation = std::max(read("sim/flightmodel/position/elevation") + vs_mps * dt, s.terrain_m);

    const double turn_rate_rad = kTurnRateDegPerSec * kPi / 180.0;
    const double bank_rad = std::atan(groundspeed * turn_rate_rad / kGravity);
    const double pitch_deg = 2.0 + std::atan2(vs_mps, std::max(groundspeed, 1.0)) * 180.0 / kPi;
    // Vertical acceleration of the climb cycle, in G, on top of the turn's load.
    const double vertical_accel =
        500.0 * 0.3048 / 60.0 * (2.0 * kPi / kClimbCycleSec) * std::cos(2.0 * kPi * s.model_time_s / kClimbCycleSec);

    write("sim/flightmodel/position/latitude", new_latitude);
    write("sim/flightmodel/position/longitude", new_longitude);
    write("sim/flightmodel/position/elevation", elevation);
    write("sim/flightmodel/position/y_agl", elevation - s.terrain_m);
    write("sim/flightmodel/position/hpath", track);
    write("sim/flightmodel/position/psi", track);
    write("sim/flightmodel/position/magpsi", wrap_360(track - kMagneticVariationDeg));
    write("sim/flightmodel/position/theta", pitch_deg);
    write("sim/flightmodel/position/phi", bank_rad * 180.0 / kPi);
    write("sim/flightmodel/position/vh_ind_fpm", vs_fpm);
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
}

std::optional<Placement> last_placement() { return state().placement; }
int placement_count() { return state().placements; }
void set_terrain_elevation(double metres_msl) { state().terrain_m = metres_msl; }

}  // namespace simhost
