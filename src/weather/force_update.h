#pragma once
// "corvisk.sim.force_weather_update": lifts both weather rate limits, so that the next METAR sync
// is applied at once and the next changed radar frame is not held back. Applies no weather itself.
#include <string>
#include <string_view>

#include "net/command_route.h"
#include "net/network.h"
#include "weather/weather_state.h"

namespace corvisk {

inline constexpr std::string_view kForceWeatherUpdateTypeTexts[] = {"corvisk.sim.force_weather_update",
                                                                    "CorviskForceWeatherUpdate", "force_weather_update"};

// The log line and acknowledgement detail.
std::string force_weather_update_line(const std::string& request_id);

void handle_force_weather_update(const CommandRequest& request, WeatherState& state, Network& network);

}  // namespace corvisk
