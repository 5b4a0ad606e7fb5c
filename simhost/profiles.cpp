// The dataref layouts. "xp12" is X-Plane 12's own list (types, sizes and writability as 12
// publishes them), so the plug-in meets the same gaps it meets in the simulator; "complete" adds
// every other path the plug-in knows how to use, to exercise its preferred candidates.
//
// The scene: a single-engine aircraft at 3,500 ft, 5 nm south-east of Palo Alto (KPAO), heading
// 300 true at 120 kt on a June afternoon, QNH 1013.25 hPa, three cloud layers, 10 sm visibility.
#include <array>
#include <cmath>

#include "attitude.h"
#include "autopilot.h"
#include "state.h"

namespace simhost::detail {
namespace {

constexpr XPLMDataTypeID kInt = xplmType_Int;
constexpr XPLMDataTypeID kFloat = xplmType_Float;
constexpr XPLMDataTypeID kDouble = xplmType_Double;
// X-Plane publishes its own double datarefs with the float bit as well, so a float read of the
// position works (at float precision); only datarefs of other plug-ins are double alone.
constexpr XPLMDataTypeID kSimDouble = xplmType_Float | xplmType_Double;
constexpr XPLMDataTypeID kFloatArray = xplmType_FloatArray;
constexpr bool kRW = true;
constexpr bool kRO = false;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFeet = 0.3048;

// Initial flight state.
constexpr double kLatitude = 37.4105;
constexpr double kLongitude = -122.0480;
constexpr double kElevationM = 3500.0 * kFeet;
constexpr double kHeadingTrue = 300.0;
constexpr double kGroundspeedMps = 120.0 * 0.514444;
constexpr double kPitchDeg = 2.0;

// Initial weather.
constexpr double kQnhPa = 101325.0;
constexpr double kSealevelTempC = 15.0;
constexpr double kSealevelDewpointC = 5.0;
constexpr double kVisibilitySm = 10.0;
const std::vector<double> kCloudCoverage{0.25, 0.5, 0.75};
const std::vector<double> kCloudBase{1524.0, 3048.0, 6096.0};
const std::vector<double> kCloudTops{2134.0, 3658.0, 7620.0};
const std::vector<double> kWindDirection{270, 275, 280, 285, 290, 295, 300, 300, 305, 305, 310, 310, 310};
const std::vector<double> kWindSpeed{5.1, 7.7, 10.3, 12.9, 15.4, 18.0, 20.6, 23.2, 25.7, 28.3, 30.9, 30.9, 28.3};
const std::vector<double> kDewpoints{5, 2, -1, -5, -10, -16, -22, -30, -38, -46, -54, -60, -65};
const std::vector<double> kTurbulence{0.5, 0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Time: 18:30Z on day 166 (mid June); the scene is on Pacific daylight time.
constexpr double kZuluSec = 18.5 * 3600.0;
constexpr double kUtcOffsetSec = -7.0 * 3600.0;
constexpr double kDateDays = 166.0;

double wrap_360(double degrees) {
    double r = std::fmod(degrees, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

void lay_out_xp12(State& s) {
    const double rad = kHeadingTrue * kPi / 180.0;
    const double ambient_c = temperature_at_c(kElevationM, kSealevelTempC);
    // Wind at the aircraft: layer 1 of the regional profile; the vector points where the air goes.
    const double wind_from = kWindDirection[1];
    const double wind_speed = kWindSpeed[1];
    const double wind_to = (wind_from + 180.0) * kPi / 180.0;
    // Relative humidity at sea level from temperature and dew point (Magnus formula).
    auto vapour = [](double c) { return std::exp(17.62 * c / (243.12 + c)); };
    const double humidity = 100.0 * vapour(kSealevelDewpointC) / vapour(kSealevelTempC);

    // Position and forces.
    define(s, "sim/flightmodel/position/latitude", kSimDouble, 1, kRO, {kLatitude});
    define(s, "sim/flightmodel/position/longitude", kSimDouble, 1, kRO, {kLongitude});
    define(s, "sim/flightmodel/position/elevation", kSimDouble, 1, kRO, {kElevationM});
    define(s, "sim/flightmodel/position/y_agl", kFloat, 1, kRO, {kElevationM - s.terrain_m});
    define(s, "sim/flightmodel/position/psi", kFloat, 1, kRW, {kHeadingTrue});
    define(s, "sim/flightmodel/position/theta", kFloat, 1, kRW, {kPitchDeg});
    define(s, "sim/flightmodel/position/phi", kFloat, 1, kRW, {0.0});
    // The master attitude: psi, theta and phi are recomputed from it every frame.
    const std::array<double, 4> q = quaternion_from_euler(kHeadingTrue, kPitchDeg, 0.0);
    define(s, "sim/flightmodel/position/q", kFloatArray, 4, kRW, {q[0], q[1], q[2], q[3]});
    define(s, "sim/flightmodel/position/hpath", kFloat, 1, kRO, {kHeadingTrue});
    define(s, "sim/flightmodel/position/groundspeed", kFloat, 1, kRO, {kGroundspeedMps});
    define(s, "sim/flightmodel/position/local_vx", kFloat, 1, kRW, {kGroundspeedMps * std::sin(rad)});
    define(s, "sim/flightmodel/position/local_vy", kFloat, 1, kRW, {0.0});
    define(s, "sim/flightmodel/position/local_vz", kFloat, 1, kRW, {-kGroundspeedMps * std::cos(rad)});
    define(s, "sim/flightmodel/position/vh_ind_fpm", kFloat, 1, kRW, {0.0});
    // magpsi is listed as "do not use" in 12 and reads a little off; mag_psi is the real one.
    define(s, "sim/flightmodel/position/mag_psi", kFloat, 1, kRO, {wrap_360(kHeadingTrue - kMagneticVariationDeg)});
    define(s, "sim/flightmodel/position/magpsi", kFloat, 1, kRO,
           {wrap_360(kHeadingTrue - kMagneticVariationDeg + kMagpsiErrorDeg)});
    define(s, "sim/flightmodel/forces/g_nrml", kFloat, 1, kRO, {1.0});
    define(s, "sim/flightmodel/forces/g_axil", kFloat, 1, kRO, {0.0});
    define(s, "sim/flightmodel/forces/g_side", kFloat, 1, kRO, {0.0});

    // Controls (fixed gear: the handle is always down).
    define(s, "sim/cockpit2/controls/flap_handle_deploy_ratio", kFloat, 1, kRO, {0.0});
    define(s, "sim/cockpit2/controls/gear_handle_down", kInt, 1, kRW, {1.0});
    define(s, "sim/cockpit2/controls/parking_brake_ratio", kFloat, 1, kRW, {0.0});
    define(s, "sim/flightmodel/controls/flaprqst", kFloat, 1, kRW, {0.0});

    // Time.
    define(s, "sim/time/paused", kInt, 1, kRO, {0.0});
    define(s, "sim/time/zulu_time_sec", kFloat, 1, kRW, {kZuluSec});
    define(s, "sim/time/local_date_days", kInt, 1, kRW, {kDateDays});
    define(s, "sim/time/local_time_sec", kFloat, 1, kRO, {kZuluSec + kUtcOffsetSec});

    // Autopilot, new and old names, holding what the aircraft flies.
    const double heading_mag = wrap_360(kHeadingTrue - kMagneticVariationDeg);
    define(s, "sim/cockpit2/autopilot/altitude_dial_ft", kFloat, 1, kRW, {3500.0});
    define(s, "sim/cockpit2/autopilot/airspeed_dial_kts_mach", kFloat, 1, kRW, {120.0});
    define(s, "sim/cockpit2/autopilot/airspeed_dial_kts", kFloat, 1, kRW, {120.0});
    define(s, "sim/cockpit2/autopilot/airspeed_is_mach", kInt, 1, kRW, {0.0});
    // The modes as the panel shows them (0 off, 1 armed, 2 engaged); the mode commands toggle them.
    define(s, "sim/cockpit2/autopilot/speed_status", kInt, 1, kRO, {0.0});
    define(s, "sim/cockpit2/autopilot/heading_status", kInt, 1, kRO, {0.0});
    define(s, "sim/cockpit2/autopilot/altitude_hold_status", kInt, 1, kRO, {0.0});
    define(s, "sim/cockpit2/autopilot/altitude_hold_armed", kInt, 1, kRO, {0.0});
    define(s, "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", kFloat, 1, kRW, {heading_mag});
    define(s, "sim/cockpit2/autopilot/flight_director_mode", kInt, 1, kRW, {0.0});
    define(s, "sim/cockpit/autopilot/altitude", kFloat, 1, kRW, {3500.0});
    define(s, "sim/cockpit/autopilot/airspeed", kFloat, 1, kRW, {120.0});
    define(s, "sim/cockpit/autopilot/heading_mag", kFloat, 1, kRW, {heading_mag});

    // Altimeters.
    define(s, "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", kFloat, 1, kRW, {29.92});
    define(s, "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_copilot", kFloat, 1, kRW, {29.92});
    define(s, "sim/cockpit/misc/barometer_setting", kFloat, 1, kRW, {29.92});

    // Regional weather (writable: this is how plug-ins shape the weather in 12).
    define(s, "sim/weather/region/cloud_coverage_percent", kFloatArray, 3, kRW, kCloudCoverage);
    define(s, "sim/weather/region/cloud_base_msl_m", kFloatArray, 3, kRW, kCloudBase);
    define(s, "sim/weather/region/cloud_tops_msl_m", kFloatArray, 3, kRW, kCloudTops);
    define(s, "sim/weather/region/qnh_pas", kFloat, 1, kRW, {kQnhPa});
    define(s, "sim/weather/region/visibility_reported_sm", kFloat, 1, kRW, {kVisibilitySm});
    define(s, "sim/weather/region/wind_direction_degt", kFloatArray, 13, kRW, kWindDirection);
    define(s, "sim/weather/region/wind_speed_msc", kFloatArray, 13, kRW, kWindSpeed);
    define(s, "sim/weather/region/sealevel_temperature_c", kFloat, 1, kRW, {kSealevelTempC});
    define(s, "sim/weather/region/dewpoint_deg_c", kFloatArray, 13, kRW, kDewpoints);
    define(s, "sim/weather/region/rain_percent", kFloat, 1, kRW, {0.0});
    define(s, "sim/weather/region/turbulence", kFloatArray, 13, kRW, kTurbulence);
    define(s, "sim/weather/region/update_immediately", kInt, 1, kRW, {0.0});

    // Weather at the aircraft (read-only: the result of the simulation).
    define(s, "sim/weather/aircraft/cloud_coverage_percent", kFloatArray, 3, kRO, kCloudCoverage);
    define(s, "sim/weather/aircraft/cloud_base_msl_m", kFloatArray, 3, kRO, kCloudBase);
    define(s, "sim/weather/aircraft/cloud_tops_msl_m", kFloatArray, 3, kRO, kCloudTops);
    define(s, "sim/weather/aircraft/qnh_pas", kFloat, 1, kRO, {kQnhPa});
    define(s, "sim/weather/aircraft/barometer_current_pas", kFloat, 1, kRO, {pressure_at_pa(kElevationM, kQnhPa)});
    define(s, "sim/weather/aircraft/visibility_reported_sm", kFloat, 1, kRO, {kVisibilitySm});
    define(s, "sim/weather/aircraft/wind_now_direction_degt", kFloat, 1, kRO, {wind_from});
    define(s, "sim/weather/aircraft/wind_now_speed_msc", kFloat, 1, kRO, {wind_speed});
    define(s, "sim/weather/aircraft/wind_now_x_msc", kFloat, 1, kRO, {wind_speed * std::sin(wind_to)});
    define(s, "sim/weather/aircraft/wind_now_y_msc", kFloat, 1, kRO, {0.0});
    define(s, "sim/weather/aircraft/wind_now_z_msc", kFloat, 1, kRO, {-wind_speed * std::cos(wind_to)});
    define(s, "sim/weather/aircraft/temperature_ambient_deg_c", kFloat, 1, kRO, {ambient_c});
    // Ram rise at the leading edge: v^2 / (2 cp).
    define(s, "sim/weather/aircraft/temperature_leadingedge_deg_c", kFloat, 1, kRO,
           {ambient_c + kGroundspeedMps * kGroundspeedMps / 2010.0});
    define(s, "sim/weather/aircraft/dewpoint_deg_c", kFloatArray, 13, kRO, kDewpoints);
    define(s, "sim/weather/aircraft/relative_humidity_sealevel_percent", kFloat, 1, kRO, {humidity});
    define(s, "sim/weather/aircraft/precipitation_on_aircraft_ratio", kFloat, 1, kRO, {0.0});
    define(s, "sim/weather/aircraft/snow_on_aircraft_ratio", kFloat, 1, kRO, {0.0});
    define(s, "sim/weather/aircraft/hail_on_aircraft_ratio", kFloat, 1, kRO, {0.0});
    define(s, "sim/weather/aircraft/thermal_rate_ms", kFloat, 1, kRO, {0.0});
    define(s, "sim/weather/aircraft/speed_sound_ms", kFloat, 1, kRO, {std::sqrt(1.4 * 287.05 * (273.15 + ambient_c))});
    define(s, "sim/weather/aircraft/gravity_mss", kFloat, 1, kRO, {9.7961});

    // Legacy global weather, still listed by 12 (as replaced); the wind layers are in m/s there.
    define(s, "sim/weather/visibility_reported_m", kFloat, 1, kRW, {kVisibilitySm * 1609.344});
    define(s, "sim/weather/wind_speed_kt[0]", kFloat, 1, kRW, {kWindSpeed[0]});
    define(s, "sim/weather/wind_speed_kt[1]", kFloat, 1, kRW, {kWindSpeed[4]});
    define(s, "sim/weather/wind_speed_kt[2]", kFloat, 1, kRW, {kWindSpeed[8]});
    define(s, "sim/weather/temperature_sealevel_c", kFloat, 1, kRW, {kSealevelTempC});
    define(s, "sim/weather/rain_percent", kFloat, 1, kRW, {0.0});
    define(s, "sim/weather/turbulence[0]", kFloat, 1, kRW, {kTurbulence[0]});
    define(s, "sim/weather/turbulence[1]", kFloat, 1, kRW, {kTurbulence[4]});
    define(s, "sim/weather/turbulence[2]", kFloat, 1, kRW, {kTurbulence[8]});
}

// Names the plug-in tries that X-Plane 12 lacks, each shaped like its nearest 12 relative.
void lay_out_complete_extras(State& s) {
    define(s, "sim/weather/region/cloud_top_msl_m", kFloatArray, 3, kRW, kCloudTops);
    define(s, "sim/weather/aircraft/cloud_top_msl_m", kFloatArray, 3, kRW, kCloudTops);
    define(s, "sim/weather/region/visibility_reported_m", kFloat, 1, kRW, {kVisibilitySm * 1609.344});
    define(s, "sim/weather/aircraft/visibility_reported_m", kFloat, 1, kRW, {kVisibilitySm * 1609.344});
    define(s, "sim/weather/region/wind_direction_degt[0]", kFloat, 1, kRW, {kWindDirection[0]});
    define(s, "sim/weather/region/wind_speed_msc[0]", kFloat, 1, kRW, {kWindSpeed[0]});
    define(s, "sim/weather/region/temperature_sealevel_c", kFloat, 1, kRW, {kSealevelTempC});
    define(s, "sim/weather/region/dewpoint_sealevel_c", kFloat, 1, kRW, {kSealevelDewpointC});
    define(s, "sim/weather/region/snow_on_aircraft_ratio", kFloat, 1, kRW, {0.0});
    define(s, "sim/weather/region/hail_on_aircraft_ratio", kFloat, 1, kRW, {0.0});
    define(s, "sim/weather/snow_on_aircraft_ratio", kFloat, 1, kRW, {0.0});
    define(s, "sim/weather/hail_on_aircraft_ratio", kFloat, 1, kRW, {0.0});
}

void define_command_named(State& s, const std::string& path) {
    auto it = s.commands.find(path);
    if (it != s.commands.end()) {
        it->second->present = true;
        return;
    }
    s.command_store.push_back(std::make_unique<Command>());
    Command* command = s.command_store.back().get();
    command->name = path;
    command->present = true;
    s.commands.emplace(path, command);
    s.command_handles.insert(command);
}

}  // namespace

double pressure_at_pa(double altitude_m, double qnh_pa) {
    return qnh_pa * std::pow(1.0 - 2.25577e-5 * altitude_m, 5.25588);
}

double temperature_at_c(double altitude_m, double sealevel_c) { return sealevel_c - 0.0065 * altitude_m; }

void lay_out_profile(State& s, Profile profile, bool virtual_clock) {
    s.terrain_m = kDefaultTerrainM;
    lay_out_xp12(s);
    if (profile == Profile::complete) lay_out_complete_extras(s);
    if (virtual_clock) define(s, kClockDataref, kDouble, 1, kRO, {static_cast<double>(s.clock_ns)});
    // X-Plane 12's autopilot commands that the plug-in fires.
    for (const char* path : {"sim/autopilot/altitude_arm", "sim/autopilot/level_change", "sim/autopilot/heading"}) {
        define_command_named(s, path);
    }
}

void add_command(State& s, const std::string& path) { define_command_named(s, path); }

}  // namespace simhost::detail
