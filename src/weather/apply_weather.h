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

// One complete, non-incremental update, switched to at once or blended in: the background (at the aircraft, or
// at four points 90 nm around it while radar weather is present), the METAR's airport and
// aircraft reports (without radar weather), one report per cell, and a tight report of the cell
// the aircraft is in. Nothing when the simulator lacks the weather update calls. Only
// weather_commit calls it (one update per change, at most one every 5 s).
// The simulator has no "leave unchanged" for a record's visibility or sea-level pressure: a
// record without them gets the unlimited visibility (80467.2 m) and the simulator's current
// sea-level pressure, never 0.
void apply_weather(WeatherContext& context, const std::optional<XPLMWeatherInfo_t>& base, std::string_view airport,
                   std::span<const RadarCell> cells, bool immediately);

}  // namespace corvisk
