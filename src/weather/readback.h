#pragma once

namespace corvisk {

// Refreshes the weather snapshot that telemetry reports from the simulator's weather engine.
void refresh_weather_snapshot();

}  // namespace corvisk
