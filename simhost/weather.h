#pragma once
// The weather engine's model of the air at one place, shared by the engine (which picks the
// report that applies) and the scene weather (the region datarefs it is read from and written
// back to). Not part of the interface.
#include <array>
#include <optional>

#include "state.h"

namespace simhost::detail {

inline constexpr int kWeatherLevels = XPLM_NUM_WIND_LAYERS;
static_assert(XPLM_NUM_WIND_LAYERS == XPLM_NUM_TEMPERATURE_LAYERS, "one set of levels for wind and temperature");

// What the SDK's defaults say when nothing else does: how far around a weather report reaches
// and how high.
inline constexpr float kDefaultWeatherRadiusNm = 30.0f;
inline constexpr float kDefaultWeatherMaxAltitudeFt = 10000.0f;

struct WindLevel {
    double direction = 0.0;   // degrees true, from
    double speed = 0.0;       // m/s
    double gust = 0.0;        // m/s, total speed
    double shear = 0.0;       // degrees
    double turbulence = 0.0;  // ratio 0..1
};

// The weather at one place: sea-level values and profiles over kWeatherLevelAltitudesM.
struct Atmosphere {
    double qnh_pa = 101325.0;
    double sealevel_temperature_c = 15.0;
    std::array<double, kWeatherLevels> temperature_c{};
    std::array<double, kWeatherLevels> dewpoint_c{};
    std::array<WindLevel, kWeatherLevels> wind{};
    double visibility_m = 0.0;
    double precipitation = 0.0;  // ratio 0..1
    double thermal_climb_mps = 0.0;
    double wave_height_m = 0.0;
    double wave_length_m = 0.0;
    double wave_speed_mps = 0.0;
    int wave_dir = 0;
    std::array<XPLMWeatherInfoClouds_t, XPLM_NUM_CLOUD_LAYERS> clouds{};
    double troposphere_alt_m = 11000.0;
    std::optional<double> troposphere_temp_c;  // absent: the temperature profile's value there
    float age_s = 0.0f;
    float radius_nm = kDefaultWeatherRadiusNm;
    float max_altitude_msl_ft = kDefaultWeatherMaxAltitudeFt;
};

// The scene weather: read from the region weather datarefs as they are now.
Atmosphere scene_atmosphere();
// Lays what a report sets over `air` (what it leaves unset keeps the value `air` had).
// `station_altitude_m` is the ground the report was made at.
void apply_report(Atmosphere& air, const XPLMWeatherInfo_t& report, double station_altitude_m);
// The SDK record of `air` at an altitude, every field filled.
XPLMWeatherInfo_t weather_record_at(const Atmosphere& air, double altitude_m);
// Writes `air` into the region weather datarefs, and the weather at the aircraft into the
// aircraft weather datarefs.
void write_scene(const Atmosphere& air);

}  // namespace simhost::detail
