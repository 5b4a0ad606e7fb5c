#pragma once
#include "core/sdk_functions.h"

namespace corvisk {

// The simulator's weather calls, all newer than the first X-Plane 12: the query (12.04) for the
// readback, and the update calls (12.3) without which the METAR and radar weather commands cannot
// apply weather while the readback still works.
struct WeatherUpdateApi {
    XPLMBeginWeatherUpdate_f begin_update = nullptr;
    XPLMEndWeatherUpdate_f end_update = nullptr;
    XPLMSetWeatherAtLocation_f set_at_location = nullptr;
    XPLMSetWeatherAtAirport_f set_at_airport = nullptr;
    XPLMGetWeatherAtLocation_f get_at_location = nullptr;
    // The record this simulator fills: version 2 from SDK 4.2 (12.3) on, version 1 before.
    int record_size = static_cast<int>(sizeof(XPLMWeatherInfo_t));

    bool available() const { return begin_update && end_update && set_at_location && set_at_airport; }
};

inline constexpr int kSdkWithWeatherRecordV2 = 420;

inline WeatherUpdateApi resolve_weather_update_api() {
    constexpr std::string_view off = "applying METAR and radar weather";
    WeatherUpdateApi api;
    resolve_sdk_function(api.begin_update, "XPLMBeginWeatherUpdate", off);
    resolve_sdk_function(api.end_update, "XPLMEndWeatherUpdate", off);
    resolve_sdk_function(api.set_at_location, "XPLMSetWeatherAtLocation", off);
    resolve_sdk_function(api.set_at_airport, "XPLMSetWeatherAtAirport", off);
    resolve_sdk_function(api.get_at_location, "XPLMGetWeatherAtLocation", "the weather readback");
    int xplane_version = 0, xplm_version = 0;
    XPLMHostApplicationID host = 0;
    XPLMGetVersions(&xplane_version, &xplm_version, &host);
    if (xplm_version < kSdkWithWeatherRecordV2) api.record_size = XPLM_WEATHER_INFO_V1_SIZE;
    return api;
}

}  // namespace corvisk
