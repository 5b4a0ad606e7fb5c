#pragma once
// The weather the simulator really has at the aircraft, asked once a second, for the telemetry.
#include <string>

#include "telemetry/weather_snapshot.h"
#include "weather/weather_context.h"
#include "xplm.h"

namespace corvisk {

inline constexpr std::int64_t kReadbackIntervalNs = 1'000'000'000;
inline constexpr std::int64_t kVisibilityLogIntervalNs = 15'000'000'000;

// The snapshot a weather answer gives: fields the simulator left at the record's defaults, or
// filled with impossible values, are absent.
WeatherSnapshot weather_snapshot_from(const XPLMWeatherInfo_t& answer);

// The diagnostic line beside the answer's visibility: the five visibility datarefs.
std::string visibility_sources_line(double api_visibility_m, const TelemetryBindings& telemetry);

void refresh_weather_snapshot(WeatherContext& context, WeatherSnapshot& snapshot);

}  // namespace corvisk
