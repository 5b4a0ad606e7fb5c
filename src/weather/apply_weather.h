#pragma once
// Every weather report the plug-in gives the simulator goes out through one update here.
#include <optional>
#include <span>
#include <string_view>

#include "weather/radar_cell.h"
#include "weather/weather_context.h"
#include "xplm.h"

namespace corvisk {

// The aircraft as the weather steps see it: position and the ground under it (metres MSL).
struct AircraftWeatherPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    double ground_m = 0.0;
    bool valid = false;
};
// How the ground is found from the elevation and a height above ground that may be negative (the
// aircraft below the terrain): as it stands, or with the height taken as 0.
enum class NegativeHeight { as_read, as_zero };
AircraftWeatherPosition read_aircraft_weather_position(const PositionBindings& position,
                                                       NegativeHeight negative_height = NegativeHeight::as_read);

// One complete, non-incremental update applied immediately: the background (at the aircraft, or
// at four points 90 nm around it while radar weather is present), the METAR's airport and
// aircraft reports (without radar weather), one report per cell, and a tight report of the cell
// the aircraft is in. Nothing when the simulator lacks the weather update calls.
void apply_weather(WeatherContext& context, const std::optional<XPLMWeatherInfo_t>& base, std::string_view airport,
                   std::span<const RadarCell> cells);

}  // namespace corvisk
