#include "weather/apply_weather.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/geo.h"
#include "core/simulator_calls.h"

namespace corvisk {
namespace {

constexpr double kBackgroundRadiusNm = 120.0;
constexpr double kBackgroundCeilingFt = 65000.0;
constexpr double kBackgroundRingNm = 90.0;
constexpr double kMetarAircraftRadiusNm = 45.0;
constexpr double kAircraftCellMinRadiusNm = 4.0;
constexpr double kAircraftCellMaxRadiusNm = 12.0;
constexpr double kStandardSeaLevelPa = 101325.0;

double read_double(XPLMDataRef handle) { return handle ? XPLMGetDatad(handle) : 0.0; }
double read_float(XPLMDataRef handle) { return handle ? static_cast<double>(XPLMGetDataf(handle)) : 0.0; }

XPLMWeatherInfo_t background_record(const std::optional<XPLMWeatherInfo_t>& base) {
    XPLMWeatherInfo_t record;
    if (base) {
        record = *base;
    } else {
        weather_info_defaults(record);
        record.temperature_alt = 15.0f;
        record.dewpoint_alt = -25.0f;
        record.pressure_alt = 101325.0f;
        record.visibility = static_cast<float>(kFiftyStatuteMilesM);
        record.wind_layers[0].alt_msl = 0.0f;
        record.wind_layers[0].speed = 0.0f;
        record.wind_layers[0].direction = 0.0f;
        record.wind_layers[0].gust_speed = 0.0f;
    }
    record.structSize = kWeatherRecordSize;
    record.radius_nm = static_cast<float>(kBackgroundRadiusNm);
    record.max_altitude_msl_ft = static_cast<float>(kBackgroundCeilingFt);
    return record;
}

// What the simulator holds now at sea level: the pressure a record without one keeps.
double current_sea_level_pa(const WeatherBindings& bindings) {
    const OptionalNumber qnh = read_dataref_number(bindings.qnh);
    return qnh.present && qnh.value > 0.0 ? qnh.value : kStandardSeaLevelPa;
}

// Zero is a value to the simulator, not "unset": a record without a visibility or a pressure
// gets the unlimited visibility and the pressure the simulator already has.
XPLMWeatherInfo_t with_unset_filled(XPLMWeatherInfo_t record, double sea_level_pa) {
    if (!(record.visibility > 0.0f)) record.visibility = static_cast<float>(kFiftyStatuteMilesM);
    if (!(record.pressure_alt > 0.0f) && !(record.pressure_sl > 0.0f))
        record.pressure_sl = static_cast<float>(sea_level_pa);
    return record;
}

}  // namespace

AircraftWeatherPosition read_aircraft_weather_position(const PositionBindings& position,
                                                       NegativeHeight negative_height) {
    AircraftWeatherPosition aircraft;
    aircraft.latitude = read_double(position.latitude);
    aircraft.longitude = read_double(position.longitude);
    double height = read_float(position.y_agl);
    if (negative_height == NegativeHeight::as_zero) height = std::max(height, 0.0);
    aircraft.ground_m = std::max(read_double(position.elevation) - height, 0.0);
    aircraft.valid = std::isfinite(aircraft.latitude) && std::isfinite(aircraft.longitude) &&
                     std::isfinite(aircraft.ground_m) && aircraft.latitude >= -90.0 && aircraft.latitude <= 90.0 &&
                     aircraft.longitude >= -180.0 && aircraft.longitude <= 180.0;
    return aircraft;
}

void apply_weather(WeatherContext& context, const std::optional<XPLMWeatherInfo_t>& given_base,
                   std::string_view airport, std::span<const RadarCell> cells, bool immediately) {
    const WeatherUpdateApi& api = context.api;
    if (!api.available()) return;
    const double sea_level_pa = current_sea_level_pa(context.bindings);
    std::optional<XPLMWeatherInfo_t> base;
    if (given_base) base = with_unset_filled(*given_base, sea_level_pa);
    const AircraftWeatherPosition aircraft = read_aircraft_weather_position(context.position);
    const bool radar_present = !cells.empty() || !context.state.active_radar_cells.empty();
    const RadarCell* aircraft_cell =
        aircraft.valid ? find_aircraft_cell(cells, aircraft.latitude, aircraft.longitude) : nullptr;
    const XPLMWeatherInfo_t background = with_unset_filled(background_record(base), sea_level_pa);
    const std::optional<WeatherTarget>& metar = context.state.metar;

    api.begin_update();
    if (aircraft.valid) {
        if (radar_present) {
            for (const double bearing : {0.0, 90.0, 180.0, 270.0}) {
                const GeoPoint at =
                    destination_point(aircraft.latitude, aircraft.longitude, bearing, kBackgroundRingNm);
                set_weather_at_location(api.set_at_location, at.latitude, at.longitude, aircraft.ground_m, background);
            }
        } else {
            set_weather_at_location(api.set_at_location, aircraft.latitude, aircraft.longitude, aircraft.ground_m,
                                    background);
        }
    }
    if (base && !radar_present) {
        if (!airport.empty()) {
            const std::string id(airport);
            set_weather_at_airport(api.set_at_airport, id.c_str(), *base);
        }
        if (aircraft.valid) {
            XPLMWeatherInfo_t at_aircraft = *base;
            at_aircraft.radius_nm = static_cast<float>(kMetarAircraftRadiusNm);
            set_weather_at_location(api.set_at_location, aircraft.latitude, aircraft.longitude, aircraft.ground_m,
                                    at_aircraft);
        }
    }
    for (const RadarCell& cell : cells) {
        const XPLMWeatherInfo_t record = with_unset_filled(weather_info_for_cell(cell, base, metar), sea_level_pa);
        set_weather_at_location(api.set_at_location, cell.latitude_deg, cell.longitude_deg, cell.report_altitude_m,
                                record);
    }
    if (aircraft_cell) {
        XPLMWeatherInfo_t record = with_unset_filled(weather_info_for_cell(*aircraft_cell, base, metar), sea_level_pa);
        record.radius_nm = static_cast<float>(
            std::clamp(aircraft_cell->radius_nm, kAircraftCellMinRadiusNm, kAircraftCellMaxRadiusNm));
        set_weather_at_location(api.set_at_location, aircraft.latitude, aircraft.longitude, aircraft.ground_m, record);
    }
    api.end_update(0, immediately ? 1 : 0);
}

}  // namespace corvisk
