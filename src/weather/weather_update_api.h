#pragma once
#include "core/sdk_functions.h"

namespace corvisk {

// The simulator's weather update calls (newer than the first X-Plane 12): without them the METAR
// and radar weather commands cannot apply weather, while the weather readback still works.
struct WeatherUpdateApi {
    XPLMBeginWeatherUpdate_f begin_update = nullptr;
    XPLMEndWeatherUpdate_f end_update = nullptr;
    XPLMSetWeatherAtLocation_f set_at_location = nullptr;
    XPLMSetWeatherAtAirport_f set_at_airport = nullptr;

    bool available() const { return begin_update && end_update && set_at_location && set_at_airport; }
};

inline WeatherUpdateApi resolve_weather_update_api() {
    constexpr std::string_view off = "applying METAR and radar weather";
    WeatherUpdateApi api;
    resolve_sdk_function(api.begin_update, "XPLMBeginWeatherUpdate", off);
    resolve_sdk_function(api.end_update, "XPLMEndWeatherUpdate", off);
    resolve_sdk_function(api.set_at_location, "XPLMSetWeatherAtLocation", off);
    resolve_sdk_function(api.set_at_airport, "XPLMSetWeatherAtAirport", off);
    return api;
}

}  // namespace corvisk
