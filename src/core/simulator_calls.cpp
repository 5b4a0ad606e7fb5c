#include "core/simulator_calls.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/numbers.h"

namespace corvisk {
namespace {

bool all_finite(const float* first, const float* last) {
    return std::all_of(first, last, [](float value) { return std::isfinite(value); });
}

bool usable_as_float(double value) { return std::isfinite(value) && finite_as_float(value); }

}  // namespace

bool usable_position(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 && latitude <= 90.0 &&
           longitude >= -180.0 && longitude <= 180.0;
}

bool finite_weather_record(const XPLMWeatherInfo_t& r) {
    const float scalars[] = {
        r.temperature_alt,    r.dewpoint_alt, r.pressure_alt,    r.precip_rate_alt,  r.wind_dir_alt, r.wind_spd_alt,
        r.turbulence_alt,     r.wave_height,  r.wave_length,     r.wave_speed,       r.visibility,   r.precip_rate,
        r.thermal_climb,      r.pressure_sl,  r.troposphere_alt, r.troposphere_temp, r.age,          r.radius_nm,
        r.max_altitude_msl_ft};
    if (!all_finite(std::begin(scalars), std::end(scalars))) return false;
    for (const XPLMWeatherInfoWinds_t& w : r.wind_layers) {
        const float layer[] = {w.alt_msl, w.speed, w.direction, w.gust_speed, w.shear, w.turbulence};
        if (!all_finite(std::begin(layer), std::end(layer))) return false;
    }
    for (const XPLMWeatherInfoClouds_t& c : r.cloud_layers) {
        const float layer[] = {c.cloud_type, c.coverage, c.alt_top, c.alt_base};
        if (!all_finite(std::begin(layer), std::end(layer))) return false;
    }
    return all_finite(std::begin(r.temp_layers), std::end(r.temp_layers)) &&
           all_finite(std::begin(r.dewp_layers), std::end(r.dewp_layers));
}

bool place_user_at_location(double latitude, double longitude, double altitude_m, double heading_true,
                            double speed_mps) {
    if (!usable_position(latitude, longitude) || !usable_as_float(altitude_m) || !usable_as_float(heading_true) ||
        !usable_as_float(speed_mps))
        return false;
    XPLMPlaceUserAtLocation(latitude, longitude, static_cast<float>(altitude_m), static_cast<float>(heading_true),
                            static_cast<float>(speed_mps));
    return true;
}

bool set_weather_at_location(XPLMSetWeatherAtLocation_f set, double latitude, double longitude, double altitude_m,
                             const XPLMWeatherInfo_t& record) {
    if (!set || !usable_position(latitude, longitude) || !std::isfinite(altitude_m) || !finite_weather_record(record))
        return false;
    set(latitude, longitude, altitude_m, &record);
    return true;
}

bool set_weather_at_airport(XPLMSetWeatherAtAirport_f set, const char* airport_id, const XPLMWeatherInfo_t& record) {
    if (!set || airport_id == nullptr || !finite_weather_record(record)) return false;
    set(airport_id, &record);
    return true;
}

bool set_fms_entry_lat_lon(XPLMSetFMSFlightPlanEntryLatLonWithId_f set, XPLMNavFlightPlan plan, int index,
                           double latitude, double longitude, int altitude_ft, const char* id, unsigned int id_length) {
    if (!set || !usable_position(latitude, longitude)) return false;
    set(plan, index, static_cast<float>(latitude), static_cast<float>(longitude), altitude_ft, id, id_length);
    return true;
}

}  // namespace corvisk
