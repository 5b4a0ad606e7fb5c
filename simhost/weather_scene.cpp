// The weather engine's model of the air: the scene weather read from the region datarefs, a report
// laid over it, the SDK record at an altitude, and the scene written back into the datarefs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "weather.h"

namespace simhost::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLapseCPerM = 0.0065;  // the standard atmosphere's, as the profiles use
constexpr double kAbsoluteZeroC = -273.15;
constexpr double kMetresPerStatuteMile = 1609.344;
constexpr double kGravity = 9.80665;
// A wind sea is about seven times as long as it is high.
constexpr double kWaveLengthPerHeight = 7.0;
// Ram rise at the leading edge, v^2 / (2 cp), as the flight model writes it.
constexpr double kTwiceCp = 2010.0;
// The region's turbulence runs 0..10, the record's is a ratio.
constexpr double kTurbulenceScale = 10.0;
// Scene cloud layers have no type of their own in the datarefs: they read as cumulus.
constexpr float kCumulus = 2.0f;
// The lowest sea-level pressure the scene holds (the lowest ever measured, 870 hPa): where a
// report asks for less (pressure_sl 0), this is what it gets.
constexpr double kLowestQnhPa = 87000.0;
// Missing datarefs read as the standard atmosphere with this much spread and 10 sm visibility.
constexpr double kDefaultSpreadC = 10.0;
constexpr double kDefaultVisibilitySm = 10.0;

// A dataref's values, empty when the profile lacks it.
std::vector<double> values_of(std::string_view path) {
    const Dataref* ref = find(path);
    return ref ? ref->values : std::vector<double>{};
}

double element(const std::vector<double>& values, std::size_t i, double fallback) {
    return i < values.size() ? values[i] : fallback;
}

// Writes the first elements of a dataref, as the simulator itself does (writability aside);
// a name the profile lacks is skipped.
void store(std::string_view path, const std::vector<double>& values) {
    Dataref* ref = find(path);
    if (!ref) return;
    for (std::size_t i = 0; i < values.size() && i < ref->values.size(); ++i)
        ref->values[i] = canonical(*ref, values[i]);
}

void store_all(std::initializer_list<std::string_view> paths, const std::vector<double>& values) {
    for (std::string_view path : paths) store(path, values);
}

double wrap_360(double degrees) {
    const double r = std::fmod(degrees, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

bool valid_temperature(float value) { return std::isfinite(value) && value > kAbsoluteZeroC; }

// Whether the report's layout reaches to the end of a field (an older, shorter record does not).
bool given(const XPLMWeatherInfo_t& info, std::size_t end_offset) {
    return info.structSize <= 0 || end_offset <= static_cast<std::size_t>(info.structSize);
}

// Where a value lies on a profile over ascending altitudes: between `lower` and lower + 1, with
// constant values beyond both ends.
struct Segment {
    std::size_t lower = 0;
    double fraction = 0.0;
};

Segment segment_at(const double* altitudes, std::size_t count, double altitude) {
    if (!(altitude > altitudes[0])) return {0, 0.0};
    if (altitude >= altitudes[count - 1]) return {count - 2, 1.0};
    std::size_t i = 0;
    while (altitude > altitudes[i + 1]) ++i;
    return {i, (altitude - altitudes[i]) / (altitudes[i + 1] - altitudes[i])};
}

double blend(double a, double b, double fraction) { return (1.0 - fraction) * a + fraction * b; }

// Directions blend the short way round.
double blend_direction(double a, double b, double fraction) {
    const double turn = std::fmod(b - a + 540.0, 360.0) - 180.0;
    return wrap_360(a + fraction * turn);
}

double level_value(const std::array<double, kWeatherLevels>& values, double altitude) {
    const Segment s = segment_at(kWeatherLevelAltitudesM.data(), kWeatherLevels, altitude);
    return blend(values[s.lower], values[s.lower + 1], s.fraction);
}

// Temperature runs from its sea-level value through the levels.
double temperature_at(const Atmosphere& air, double altitude) {
    std::array<double, kWeatherLevels + 1> altitudes{};
    std::array<double, kWeatherLevels + 1> values{};
    values[0] = air.sealevel_temperature_c;
    for (int i = 0; i < kWeatherLevels; ++i) {
        altitudes[i + 1] = kWeatherLevelAltitudesM[i];
        values[i + 1] = air.temperature_c[i];
    }
    const Segment s = segment_at(altitudes.data(), altitudes.size(), altitude);
    return blend(values[s.lower], values[s.lower + 1], s.fraction);
}

double dewpoint_at(const Atmosphere& air, double altitude) { return level_value(air.dewpoint_c, altitude); }

WindLevel wind_at(const Atmosphere& air, double altitude) {
    const Segment s = segment_at(kWeatherLevelAltitudesM.data(), kWeatherLevels, altitude);
    const WindLevel& a = air.wind[s.lower];
    const WindLevel& b = air.wind[s.lower + 1];
    return {blend_direction(a.direction, b.direction, s.fraction), blend(a.speed, b.speed, s.fraction),
            blend(a.gust, b.gust, s.fraction), blend(a.shear, b.shear, s.fraction),
            blend(a.turbulence, b.turbulence, s.fraction)};
}

std::size_t nearest_level(double altitude) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kWeatherLevelAltitudesM.size(); ++i) {
        if (std::abs(kWeatherLevelAltitudesM[i] - altitude) < std::abs(kWeatherLevelAltitudesM[best] - altitude)) {
            best = i;
        }
    }
    return best;
}

void lay_temperatures(Atmosphere& air, const XPLMWeatherInfo_t& report, double station_altitude_m) {
    if (valid_temperature(report.temperature_alt)) {
        // One temperature moves the whole profile: an offset from the standard atmosphere.
        air.sealevel_temperature_c = report.temperature_alt + kLapseCPerM * station_altitude_m;
        for (int i = 0; i < kWeatherLevels; ++i) {
            air.temperature_c[i] = air.sealevel_temperature_c - kLapseCPerM * kWeatherLevelAltitudesM[i];
        }
    }
    if (valid_temperature(report.dewpoint_alt)) {
        const double shift = report.dewpoint_alt - dewpoint_at(air, station_altitude_m);
        for (double& dewpoint : air.dewpoint_c) dewpoint += shift;
    }
    if (!given(report, offsetof(XPLMWeatherInfo_t, dewp_layers) + sizeof report.dewp_layers)) return;
    // Levels given one by one win over the offsets.
    for (int i = 0; i < kWeatherLevels; ++i) {
        if (valid_temperature(report.temp_layers[i])) air.temperature_c[i] = report.temp_layers[i];
        if (valid_temperature(report.dewp_layers[i])) air.dewpoint_c[i] = report.dewp_layers[i];
    }
}

// Each wind layer the report defines replaces the wind of the level nearest its altitude.
void lay_winds(Atmosphere& air, const XPLMWeatherInfo_t& report) {
    for (const XPLMWeatherInfoWinds_t& layer : report.wind_layers) {
        if (!std::isfinite(layer.alt_msl) || layer.alt_msl == XPLM_WIND_UNDEFINED_LAYER) continue;
        if (!std::isfinite(layer.speed) || layer.speed < 0.0f) continue;  // negative: undefined
        WindLevel& level = air.wind[nearest_level(layer.alt_msl)];
        level.direction = std::isfinite(layer.direction) ? wrap_360(layer.direction) : 0.0;
        level.speed = layer.speed;
        level.gust =
            std::isfinite(layer.gust_speed) && layer.gust_speed >= layer.speed ? layer.gust_speed : layer.speed;
        level.shear = std::isfinite(layer.shear) && layer.shear >= 0.0f ? layer.shear : 0.0;
        level.turbulence = std::isfinite(layer.turbulence) && layer.turbulence >= 0.0f ? layer.turbulence : 0.0;
    }
}

}  // namespace

Atmosphere scene_atmosphere() {
    Atmosphere air;
    air.qnh_pa = read("sim/weather/region/qnh_pas", air.qnh_pa);
    air.sealevel_temperature_c = read("sim/weather/region/sealevel_temperature_c", air.sealevel_temperature_c);
    const std::vector<double> dewpoints = values_of("sim/weather/region/dewpoint_deg_c");
    const std::vector<double> directions = values_of("sim/weather/region/wind_direction_degt");
    const std::vector<double> speeds = values_of("sim/weather/region/wind_speed_msc");
    const std::vector<double> turbulence = values_of("sim/weather/region/turbulence");
    for (std::size_t i = 0; i < kWeatherLevels; ++i) {
        air.temperature_c[i] = air.sealevel_temperature_c - kLapseCPerM * kWeatherLevelAltitudesM[i];
        air.dewpoint_c[i] = element(dewpoints, i, air.temperature_c[i] - kDefaultSpreadC);
        const double speed = element(speeds, i, 0.0);
        air.wind[i] = {element(directions, i, 0.0), speed, speed, 0.0, element(turbulence, i, 0.0) / kTurbulenceScale};
    }
    air.visibility_m = read("sim/weather/region/visibility_reported_sm", kDefaultVisibilitySm) * kMetresPerStatuteMile;
    air.precipitation = read("sim/weather/region/rain_percent", 0.0);
    const std::vector<double> coverage = values_of("sim/weather/region/cloud_coverage_percent");
    const std::vector<double> bases = values_of("sim/weather/region/cloud_base_msl_m");
    const std::vector<double> tops = values_of("sim/weather/region/cloud_tops_msl_m");
    for (std::size_t i = 0; i < air.clouds.size(); ++i) {
        air.clouds[i] = {kCumulus, static_cast<float>(element(coverage, i, 0.0)),
                         static_cast<float>(element(tops, i, 0.0)), static_cast<float>(element(bases, i, 0.0))};
    }
    return air;
}

void apply_report(Atmosphere& air, const XPLMWeatherInfo_t& r, double station_altitude_m) {
    // pressure_alt carries the station's QNH; 0 passes pressure_sl instead, taken as given: the
    // SDK defines no "leave unchanged" value, so 0 is the lowest pressure the scene can hold.
    if (std::isfinite(r.pressure_alt) && r.pressure_alt > 0.0f) {
        air.qnh_pa = r.pressure_alt;
    } else if (std::isfinite(r.pressure_sl)) {
        air.qnh_pa = std::max(static_cast<double>(r.pressure_sl), kLowestQnhPa);
    }
    lay_temperatures(air, r, station_altitude_m);
    if (given(r, offsetof(XPLMWeatherInfo_t, wind_layers) + sizeof r.wind_layers)) lay_winds(air, r);
    // As given, 0 too: no value means "leave the visibility as it is".
    if (std::isfinite(r.visibility)) air.visibility_m = std::max(static_cast<double>(r.visibility), 0.0);
    if (std::isfinite(r.precip_rate) && r.precip_rate >= 0.0f) air.precipitation = r.precip_rate;
    if (std::isfinite(r.thermal_climb)) air.thermal_climb_mps = r.thermal_climb;
    if (std::isfinite(r.wave_height) && r.wave_height >= 0.0f) {
        // Length and speed are derived, never set: a wind sea in deep water.
        air.wave_height_m = r.wave_height;
        air.wave_length_m = kWaveLengthPerHeight * r.wave_height;
        air.wave_speed_mps = std::sqrt(kGravity * air.wave_length_m / (2.0 * kPi));
        air.wave_dir = r.wave_dir;
    }
    // The sky a report gives is the sky it wants: all three layers, clear ones too.
    if (given(r, offsetof(XPLMWeatherInfo_t, cloud_layers) + sizeof r.cloud_layers)) {
        std::copy(std::begin(r.cloud_layers), std::end(r.cloud_layers), air.clouds.begin());
    }
    if (!given(r, sizeof r)) return;
    if (std::isfinite(r.troposphere_alt) && r.troposphere_alt > 0.0f) air.troposphere_alt_m = r.troposphere_alt;
    if (valid_temperature(r.troposphere_temp)) air.troposphere_temp_c = r.troposphere_temp;
    if (std::isfinite(r.age) && r.age >= 0.0f) air.age_s = r.age;
    if (std::isfinite(r.radius_nm)) air.radius_nm = r.radius_nm;
    if (std::isfinite(r.max_altitude_msl_ft) && r.max_altitude_msl_ft > 0.0f) {
        air.max_altitude_msl_ft = r.max_altitude_msl_ft;
    }
}

XPLMWeatherInfo_t weather_record_at(const Atmosphere& air, double altitude_m) {
    XPLMWeatherInfo_t r{};
    r.structSize = static_cast<int>(sizeof r);
    r.temperature_alt = static_cast<float>(temperature_at(air, altitude_m));
    r.dewpoint_alt = static_cast<float>(dewpoint_at(air, altitude_m));
    // The pressure formula holds up to the edge of the atmosphere it models.
    r.pressure_alt = static_cast<float>(pressure_at_pa(std::clamp(altitude_m, -1000.0, 40000.0), air.qnh_pa));
    r.precip_rate_alt = static_cast<float>(air.precipitation);
    const WindLevel here = wind_at(air, altitude_m);
    r.wind_dir_alt = static_cast<float>(here.direction);
    r.wind_spd_alt = static_cast<float>(here.speed);
    r.turbulence_alt = static_cast<float>(here.turbulence);
    r.wave_height = static_cast<float>(air.wave_height_m);
    r.wave_length = static_cast<float>(air.wave_length_m);
    r.wave_dir = air.wave_dir;
    r.wave_speed = static_cast<float>(air.wave_speed_mps);
    r.visibility = static_cast<float>(air.visibility_m);
    r.precip_rate = static_cast<float>(air.precipitation);
    r.thermal_climb = static_cast<float>(air.thermal_climb_mps);
    r.pressure_sl = static_cast<float>(air.qnh_pa);
    for (int i = 0; i < kWeatherLevels; ++i) {
        const WindLevel& w = air.wind[i];
        r.wind_layers[i] = {static_cast<float>(kWeatherLevelAltitudesM[i]),
                            static_cast<float>(w.speed),
                            static_cast<float>(w.direction),
                            static_cast<float>(w.gust),
                            static_cast<float>(w.shear),
                            static_cast<float>(w.turbulence)};
        r.temp_layers[i] = static_cast<float>(air.temperature_c[i]);
        r.dewp_layers[i] = static_cast<float>(air.dewpoint_c[i]);
    }
    std::copy(air.clouds.begin(), air.clouds.end(), std::begin(r.cloud_layers));
    r.troposphere_alt = static_cast<float>(air.troposphere_alt_m);
    r.troposphere_temp =
        static_cast<float>(air.troposphere_temp_c.value_or(temperature_at(air, air.troposphere_alt_m)));
    r.age = air.age_s;
    r.radius_nm = air.radius_nm;
    r.max_altitude_msl_ft = air.max_altitude_msl_ft;
    return r;
}

void write_scene(const Atmosphere& air) {
    std::vector<double> dewpoints(air.dewpoint_c.begin(), air.dewpoint_c.end());
    std::vector<double> directions;
    std::vector<double> speeds;
    for (const WindLevel& w : air.wind) {
        directions.push_back(w.direction);
        speeds.push_back(w.speed);
    }
    std::vector<double> coverage, bases, tops;
    for (const XPLMWeatherInfoClouds_t& c : air.clouds) {
        coverage.push_back(c.coverage);
        bases.push_back(c.alt_base);
        tops.push_back(c.alt_top);
    }
    const double visibility_sm = air.visibility_m / kMetresPerStatuteMile;
    const double sealevel_dewpoint = dewpoint_at(air, 0.0);

    // The region, under X-Plane 12's names and, where the profile has them, the other spellings
    // the plug-in may have found and the legacy names 12 still lists.
    store("sim/weather/region/qnh_pas", {air.qnh_pa});
    store_all({"sim/weather/region/sealevel_temperature_c", "sim/weather/region/temperature_sealevel_c",
               "sim/weather/temperature_sealevel_c"},
              {air.sealevel_temperature_c});
    store("sim/weather/region/dewpoint_deg_c", dewpoints);
    store("sim/weather/region/dewpoint_sealevel_c", {sealevel_dewpoint});
    store("sim/weather/region/wind_direction_degt", directions);
    store("sim/weather/region/wind_speed_msc", speeds);
    store("sim/weather/region/wind_direction_degt[0]", {directions[0]});
    store("sim/weather/region/wind_speed_msc[0]", {speeds[0]});
    store("sim/weather/wind_speed_kt[0]", {speeds[0]});
    store("sim/weather/wind_speed_kt[1]", {speeds[4]});
    store("sim/weather/wind_speed_kt[2]", {speeds[8]});
    store("sim/weather/region/visibility_reported_sm", {visibility_sm});
    store_all({"sim/weather/region/visibility_reported_m", "sim/weather/visibility_reported_m"}, {air.visibility_m});
    store("sim/weather/region/cloud_coverage_percent", coverage);
    store("sim/weather/region/cloud_base_msl_m", bases);
    store_all({"sim/weather/region/cloud_tops_msl_m", "sim/weather/region/cloud_top_msl_m"}, tops);

    // At the aircraft: the same sky, and the air at its altitude as the flight model works it out.
    const double elevation = read("sim/flightmodel/position/elevation");
    const double groundspeed = read("sim/flightmodel/position/groundspeed");
    const double ambient = temperature_at_c(elevation, air.sealevel_temperature_c);
    const WindLevel wind = wind_at(air, elevation);
    const double wind_to = (wind.direction + 180.0) * kPi / 180.0;
    auto vapour = [](double c) { return std::exp(17.62 * c / (243.12 + c)); };
    store("sim/weather/aircraft/qnh_pas", {air.qnh_pa});
    store("sim/weather/aircraft/barometer_current_pas", {pressure_at_pa(elevation, air.qnh_pa)});
    store("sim/weather/aircraft/temperature_ambient_deg_c", {ambient});
    store("sim/weather/aircraft/temperature_leadingedge_deg_c", {ambient + groundspeed * groundspeed / kTwiceCp});
    store("sim/weather/aircraft/speed_sound_ms", {std::sqrt(1.4 * 287.05 * (273.15 + ambient))});
    store("sim/weather/aircraft/dewpoint_deg_c", dewpoints);
    store("sim/weather/aircraft/relative_humidity_sealevel_percent",
          {100.0 * vapour(sealevel_dewpoint) / vapour(air.sealevel_temperature_c)});
    store("sim/weather/aircraft/visibility_reported_sm", {visibility_sm});
    store("sim/weather/aircraft/visibility_reported_m", {air.visibility_m});
    store("sim/weather/aircraft/cloud_coverage_percent", coverage);
    store("sim/weather/aircraft/cloud_base_msl_m", bases);
    store_all({"sim/weather/aircraft/cloud_tops_msl_m", "sim/weather/aircraft/cloud_top_msl_m"}, tops);
    store("sim/weather/aircraft/wind_now_direction_degt", {wind.direction});
    store("sim/weather/aircraft/wind_now_speed_msc", {wind.speed});
    store("sim/weather/aircraft/wind_now_x_msc", {wind.speed * std::sin(wind_to)});
    store("sim/weather/aircraft/wind_now_y_msc", {0.0});
    store("sim/weather/aircraft/wind_now_z_msc", {-wind.speed * std::cos(wind_to)});
}

}  // namespace simhost::detail
