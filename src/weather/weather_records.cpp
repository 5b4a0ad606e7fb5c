#include "weather/weather_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/angles.h"
#include "core/numbers.h"
#include "core/units.h"

namespace corvisk {
namespace {

constexpr float kUnsetTemperature = -999.0f;
constexpr float kNoWind = -1.0f;
constexpr double kMaxAltitudeFt = 65000.0;
constexpr double kMinLayerThicknessFt = 500.0;
// Below this a layer (or a cell's coverage) is no cloud at all.
constexpr double kTraceCoverage = 0.02;
constexpr std::size_t kMaxMetarLayersUnderCell = 2;
constexpr double kEarthRadiusNm = 3440.065;

double clamp_to(double value, double low, double high) { return std::max(low, std::min(value, high)); }

// Narrowing a double beyond the float range is undefined; such a value goes in as the infinity
// of its sign, as the hardware conversion would give.
float to_float(double value) {
    if (finite_as_float(value) || std::isnan(value)) return static_cast<float>(value);
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void store_cloud_layer(XPLMWeatherInfoClouds_t& out, double cloud_type, double coverage, double base_ft,
                       double top_ft) {
    out.cloud_type = to_float(cloud_type);
    out.coverage = to_float(clamp_to(coverage, 0.0, 1.0));
    out.alt_base = to_float(base_ft / units::kFeetPerMetre);
    out.alt_top = to_float(std::max(base_ft + kMinLayerThicknessFt, top_ft) / units::kFeetPerMetre);
}

struct CellFloors {
    double min_level;
    double precipitation;
    double visibility_sm;  // a ceiling, not a floor
    double turbulence;
    double coverage;
};

// The stronger the echo, the worse the weather inside it at least is; the first row that matches.
constexpr CellFloors kLevelFloors[] = {
    {6.0, 1.0, 0.25, 0.95, 1.0},
    {5.0, 0.96, 0.45, 0.74, 0.95},
    {4.0, 0.82, 1.0, 0.52, 0.84},
    {3.0, 0.58, 2.2, 0.26, 0.66},
};

}  // namespace

void weather_info_defaults(XPLMWeatherInfo_t& record) {
    std::memset(&record, 0, sizeof record);
    record.structSize = kWeatherRecordSize;
    record.temperature_alt = kUnsetTemperature;
    record.dewpoint_alt = kUnsetTemperature;
    for (XPLMWeatherInfoWinds_t& layer : record.wind_layers) {
        layer.speed = kNoWind;
        layer.gust_speed = kNoWind;
    }
    for (float& temperature : record.temp_layers) temperature = kUnsetTemperature;
    for (float& dewpoint : record.dewp_layers) dewpoint = kUnsetTemperature;
    record.troposphere_temp = kUnsetTemperature;
    record.radius_nm = 30.0f;
    record.max_altitude_msl_ft = 25000.0f;
}

XPLMWeatherInfo_t weather_info_defaults() {
    XPLMWeatherInfo_t record;
    weather_info_defaults(record);
    return record;
}

XPLMWeatherInfo_t weather_info_from_target(const WeatherTarget& target) {
    XPLMWeatherInfo_t record = weather_info_defaults();
    if (target.qnh_pa.present) record.pressure_alt = to_float(target.qnh_pa.value);
    if (target.temperature_c.present) record.temperature_alt = to_float(target.temperature_c.value);
    if (target.dewpoint_c.present) record.dewpoint_alt = to_float(target.dewpoint_c.value);
    if (target.visibility_m.present) record.visibility = to_float(target.visibility_m.value);
    if (target.precipitation_ratio.present) {
        const float ratio = to_float(clamp_to(target.precipitation_ratio.value, 0.0, 1.0));
        record.precip_rate = ratio;
        record.precip_rate_alt = ratio;
    }
    // A gust alone has no wind to belong to.
    if (target.wind_direction_deg.present && target.wind_speed_mps.present) {
        XPLMWeatherInfoWinds_t& surface = record.wind_layers[0];
        surface.alt_msl = 0.0f;
        surface.direction = to_float(normalize_heading_360(target.wind_direction_deg.value));
        surface.speed = to_float(std::max(target.wind_speed_mps.value, 0.0));
        if (target.wind_gust_mps.present && target.wind_gust_mps.value > target.wind_speed_mps.value)
            surface.gust_speed = to_float(target.wind_gust_mps.value);
    }

    const std::size_t count = std::min<std::size_t>(target.cloud_layers.size(), XPLM_NUM_CLOUD_LAYERS);
    double highest_top_ft = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const CloudLayer& layer = target.cloud_layers[i];
        const double cloud_type = layer.cloud_type > 0.0 ? layer.cloud_type : (layer.coverage >= 0.55 ? 2.0 : 1.0);
        store_cloud_layer(record.cloud_layers[i], cloud_type, layer.coverage, layer.base_ft_msl, layer.top_ft_msl);
        highest_top_ft = std::max(highest_top_ft, layer.top_ft_msl);
    }
    if (highest_top_ft > 0.0) record.max_altitude_msl_ft = to_float(std::min(highest_top_ft + 5000.0, kMaxAltitudeFt));
    return record;
}

std::optional<XPLMWeatherInfo_t> current_metar_weather_info(const std::optional<WeatherTarget>& metar) {
    if (!metar) return std::nullopt;
    return weather_info_from_target(*metar);
}

XPLMWeatherInfo_t weather_info_for_cell(const RadarCell& cell, const std::optional<XPLMWeatherInfo_t>& base,
                                        const std::optional<WeatherTarget>& metar) {
    XPLMWeatherInfo_t record = base ? *base : weather_info_defaults();
    record.structSize = kWeatherRecordSize;

    double precipitation = cell.precipitation_ratio;
    double visibility_sm = cell.visibility_sm;
    double turbulence = cell.turbulence_ratio;
    double coverage = cell.cloud_coverage_ratio;
    if (!cell.infrared_field) {
        if (cell.remote_lightning_cue) {
            precipitation = std::min(precipitation, 0.18);
            visibility_sm = std::max(visibility_sm, 8.0);
            turbulence = std::min(turbulence, 0.45);
            coverage = std::max(coverage, 0.88);
        } else {
            for (const CellFloors& floors : kLevelFloors) {
                if (cell.level < floors.min_level) continue;
                precipitation = std::max(precipitation, floors.precipitation);
                visibility_sm = std::min(visibility_sm, floors.visibility_sm);
                turbulence = std::max(turbulence, floors.turbulence);
                coverage = std::max(coverage, floors.coverage);
                break;
            }
        }
    }

    // The cell only ever lowers the visibility the base already has.
    const double base_visibility_m = record.visibility > 0.0f ? record.visibility : kFiftyStatuteMilesM;
    const double cell_visibility_m = (cell.infrared_field ? 50.0 : visibility_sm) * kMetresPerStatuteMile;
    record.visibility = to_float(std::min(cell_visibility_m, base_visibility_m));
    record.precip_rate = to_float(clamp_to(precipitation, 0.0, 1.0));
    record.wind_layers[0].turbulence =
        to_float(std::max<double>(record.wind_layers[0].turbulence, clamp_to(turbulence, 0.0, 1.0)));

    std::vector<CloudLayer> layers;
    if (metar) {
        for (const CloudLayer& layer : metar->cloud_layers) {
            if (layers.size() == kMaxMetarLayersUnderCell) break;
            if (layer.coverage > kTraceCoverage) layers.push_back(layer);
        }
    }
    // Without a coverage of its own, a raining cell still has the cloud the rain falls from.
    const double cell_coverage =
        coverage > kTraceCoverage ? coverage : clamp_to(cell.precipitation_ratio * 0.48 + 0.45, 0.0, 1.0);
    const double cell_cloud_type = cell.lightning_observed && !cell.remote_lightning_cue ? 3.0 : 2.0;
    layers.push_back(CloudLayer{cell.cloud_base_ft_msl, cell.cloud_top_ft_msl, cell_coverage, cell_cloud_type});
    std::stable_sort(layers.begin(), layers.end(),
                     [](const CloudLayer& a, const CloudLayer& b) { return a.base_ft_msl < b.base_ft_msl; });

    for (XPLMWeatherInfoClouds_t& out : record.cloud_layers) out = XPLMWeatherInfoClouds_t{};
    const std::size_t count = std::min<std::size_t>(layers.size(), XPLM_NUM_CLOUD_LAYERS);
    for (std::size_t i = 0; i < count; ++i) {
        const CloudLayer& layer = layers[i];
        store_cloud_layer(record.cloud_layers[i], layer.cloud_type, layer.coverage, layer.base_ft_msl,
                          layer.top_ft_msl);
    }

    record.age = 0.0f;
    record.radius_nm = to_float(cell.radius_nm);
    record.max_altitude_msl_ft = to_float(std::min(cell.cloud_top_ft_msl + 2500.0, kMaxAltitudeFt));
    return record;
}

const RadarCell* find_aircraft_cell(std::span<const RadarCell> cells, double latitude, double longitude) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return nullptr;
    if (latitude < -90.0 || latitude > 90.0 || longitude < -180.0 || longitude > 180.0) return nullptr;

    const RadarCell* best = nullptr;
    for (const RadarCell& cell : cells) {
        // Only a cell with rain in it sets the weather at the aircraft; cloud fields and dry cells never do.
        if (cell.infrared_field) continue;
        if (!cell.precipitation_from_radar && cell.precipitation_ratio <= 0.02 && cell.level < 1.0) continue;
        if (haversine_nm(latitude, longitude, cell.latitude_deg, cell.longitude_deg) > cell.radius_nm) continue;
        if (best == nullptr || cell.level > best->level + 0.01 ||
            (std::fabs(cell.level - best->level) <= 0.01 && cell.precipitation_ratio > best->precipitation_ratio)) {
            best = &cell;
        }
    }
    return best;
}

double haversine_nm(double latitude1, double longitude1, double latitude2, double longitude2) {
    const double phi1 = latitude1 * units::kRadiansPerDegree;
    const double phi2 = latitude2 * units::kRadiansPerDegree;
    const double half_dphi = (latitude2 - latitude1) * units::kRadiansPerDegree / 2.0;
    const double half_dlambda = (longitude2 - longitude1) * units::kRadiansPerDegree / 2.0;
    const double a = std::sin(half_dphi) * std::sin(half_dphi) +
                     std::cos(phi1) * std::cos(phi2) * std::sin(half_dlambda) * std::sin(half_dlambda);
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(std::max(1.0 - a, 0.0))) * kEarthRadiusNm;
}

}  // namespace corvisk
