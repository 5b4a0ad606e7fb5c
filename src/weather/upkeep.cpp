#include "weather/upkeep.h"

#include "weather/weather_commit.h"

namespace corvisk {

void commit_altimeter(WeatherContext& context) {
    const std::optional<WeatherTarget>& metar = context.state.metar;
    if (!metar || !metar->altimeter_inhg.present) return;
    set_dataref_number(context.bindings.baro_pilot, metar->altimeter_inhg.value);
    set_dataref_number(context.bindings.baro_copilot, metar->altimeter_inhg.value);
}

void weather_upkeep_tick(WeatherContext& context) {
    weather_commit_tick(context);
    WeatherState& state = context.state;
    const std::int64_t now = context.clock.now_ns();
    if (!state.metar) return;
    if (state.last_altimeter_reassert == 0 || now - state.last_altimeter_reassert >= kAltimeterReassertNs) {
        commit_altimeter(context);
        state.last_altimeter_reassert = now;
    }
    const std::int64_t since_reapply = state.last_metar_reapply == 0 ? kMetarReapplyNs : now - state.last_metar_reapply;
    if (!state.metar->airport.empty() && since_reapply >= kMetarReapplyNs) {
        // While radar weather is active the radar commits carry the METAR as their base. The
        // reassertion is no change: it blends in.
        if (state.active_radar_cells.empty()) request_weather_commit(context, Urgency::blend);
        state.last_metar_reapply = now;
    }
}

}  // namespace corvisk
