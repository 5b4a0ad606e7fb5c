#pragma once
// The weather the subsystem works with: a METAR sync's target, and the simulator's weather record
// made from a target or from a radar cell.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/datarefs.h"
#include "weather/radar_cell.h"
#include "xplm.h"

namespace corvisk {

inline constexpr double kMetresPerStatuteMile = 1609.344;
inline constexpr double kFiftyStatuteMilesM = 80467.2;
inline constexpr int kWeatherRecordSize = 548;

struct CloudLayer {
    double base_ft_msl = 0.0;
    double top_ft_msl = 0.0;
    double coverage = 0.0;    // 0..1
    double cloud_type = 0.0;  // the simulator's number; 0 or less: from the coverage
};

// The weather of one METAR sync; absent numbers were not carried or not usable.
struct WeatherTarget {
    std::string airport;  // normalised; may be empty
    OptionalNumber altimeter_inhg;
    OptionalNumber qnh_pa;
    OptionalNumber wind_direction_deg;
    OptionalNumber wind_speed_kt;
    OptionalNumber wind_speed_mps;
    OptionalNumber wind_gust_mps;
    OptionalNumber temperature_c;
    OptionalNumber dewpoint_c;
    OptionalNumber visibility_sm;
    OptionalNumber visibility_m;
    OptionalNumber ceiling_m_msl;
    OptionalNumber ceiling_coverage;
    OptionalNumber precipitation_ratio;
    OptionalNumber snow_ratio;
    OptionalNumber hail_ratio;
    std::vector<CloudLayer> cloud_layers;  // at most three, in message order
};

// The neutral record: nothing set, temperatures -999, no wind (-1), radius 30 nm, up to 25000 ft.
void weather_info_defaults(XPLMWeatherInfo_t& record);
XPLMWeatherInfo_t weather_info_defaults();

XPLMWeatherInfo_t weather_info_from_target(const WeatherTarget& target);

// The record of the active METAR target, if there is one.
std::optional<XPLMWeatherInfo_t> current_metar_weather_info(const std::optional<WeatherTarget>& metar);

// The weather of one radar cell over `base` (or the neutral record): the cell can only worsen the
// base's visibility; its cloud layer joins at most two of the METAR target's layers.
XPLMWeatherInfo_t weather_info_for_cell(const RadarCell& cell, const std::optional<XPLMWeatherInfo_t>& base,
                                        const std::optional<WeatherTarget>& metar);

// The strongest cell whose circle holds the position (infrared fields and cells without
// precipitation never do); nullptr when none or the position is invalid.
const RadarCell* find_aircraft_cell(std::span<const RadarCell> cells, double latitude, double longitude);

// Great-circle distance on a sphere of 3440.065 nm.
double haversine_nm(double latitude1, double longitude1, double latitude2, double longitude2);

}  // namespace corvisk
