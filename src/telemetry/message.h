#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/position_bindings.h"
#include "telemetry/telemetry_bindings.h"
#include "telemetry/weather_snapshot.h"

namespace corvisk {

class JsonWriter;

// What one message reads: the simulator through these bindings, and the weather snapshot. The
// field table is the one built in; tests hand in a copy to see how odd labels are written.
struct TelemetrySources {
    const TelemetryBindings& telemetry;
    const PositionBindings& position;
    const WeatherSnapshot& snapshot;
    const TelemetryFieldTable& fields = telemetry_fields();
};

struct WeatherCeiling {
    double msl_ft = 0.0;
    double agl_ft = 0.0;
};

// Adds one to `sequence` and writes the tick's message into `out` (cleared first; the caller
// reuses the buffer from tick to tick).
void build_telemetry_message(std::string& out, std::uint64_t& sequence, const TelemetrySources& sources);

std::string format_utc_now();
std::optional<std::string> compute_simulator_time_utc(const TelemetryBindings& bindings);
std::optional<WeatherCeiling> compute_weather_ceiling(const TelemetryBindings& bindings,
                                                      const PositionBindings& position);
// Writes the member "weather":{...} (key included).
void write_weather_block(JsonWriter& writer, const TelemetrySources& sources);

}  // namespace corvisk
