#pragma once
// "corvisk.sim.radar_weather_sync": the radar, satellite and lightning picture around the aircraft
// as radar target cells and infrared cloud fields; committed as radar weather when new enough.
#include <string>
#include <string_view>

#include "net/command_route.h"
#include "net/network.h"
#include "weather/radar_cell.h"
#include "weather/weather_context.h"

namespace corvisk {

inline constexpr std::string_view kRadarWeatherSyncTypeTexts[] = {"corvisk.sim.radar_weather_sync",
                                                                  "CorviskRadarWeatherSync", "radar_weather_sync"};

// The frame a message carries: at most 48 radar target cells (unusable ones counted), then at
// most 8 infrared cloud fields.
RadarFrame read_radar_frame(TextView message);

// The log line and acknowledgement detail, given whether the frame was committed.
std::string radar_sync_summary(const RadarFrame& frame, bool accepted);

void handle_radar_weather_sync(const CommandRequest& request, WeatherContext& context, Network& network);

}  // namespace corvisk
