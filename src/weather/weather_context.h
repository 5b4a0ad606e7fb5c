#pragma once
// What the weather steps and commands work with: the library's weather state, the simulator's
// weather calls and the bindings at the aircraft.
#include "core/clock.h"
#include "core/position_bindings.h"
#include "telemetry/telemetry_bindings.h"
#include "weather/weather_bindings.h"
#include "weather/weather_state.h"
#include "weather/weather_update_api.h"

namespace corvisk {

struct WeatherCommits;

struct WeatherContext {
    WeatherState& state;
    WeatherCommits& commits;  // start to stop
    const WeatherUpdateApi& api;
    const PositionBindings& position;
    const WeatherBindings& bindings;
    const TelemetryBindings& telemetry;  // cloud base and coverage, the visibility datarefs
    const MonotonicClock& clock;
};

}  // namespace corvisk
