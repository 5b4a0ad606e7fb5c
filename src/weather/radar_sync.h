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

// What became of a frame, as far as its answer tells.
struct RadarSyncOutcome {
    bool accepted = false;  // it is now the radar weather
    bool deferred = false;  // accepted, but its weather update waits for the simulator's window
    bool earlier_samples_in_effect = false;  // not accepted, and an earlier frame's weather stays
};

// The log line and acknowledgement detail.
std::string radar_sync_summary(const RadarFrame& frame, const RadarSyncOutcome& outcome);

void handle_radar_weather_sync(const CommandRequest& request, WeatherContext& context, Network& network);

}  // namespace corvisk
