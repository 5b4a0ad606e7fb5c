#pragma once
// Keeps the simulator on the active METAR target: the altimeter every 30 s, the weather every
// 600 s (the first of each on the tick after a sync is accepted).
#include "weather/weather_context.h"

namespace corvisk {

inline constexpr std::int64_t kAltimeterReassertNs = 30'000'000'000;
inline constexpr std::int64_t kMetarReapplyNs = 600'000'000'000;

// Both cockpit altimeters to the METAR altimeter, when the target has one.
void commit_altimeter(WeatherContext& context);

void weather_upkeep_tick(WeatherContext& context);

}  // namespace corvisk
