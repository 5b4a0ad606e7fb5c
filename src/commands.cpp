#include "commands.h"

#include "flightplan/final_approach.h"
#include "flightplan/load_flight_plan.h"
#include "guidance/flight_guidance.h"
#include "plugin_state.h"
#include "weather/force_update.h"
#include "weather/radar_sync.h"
#include "weather/weather_sync.h"

namespace corvisk {

// In dispatch order: a datagram goes to the first route one of whose texts it contains. The
// force update comes before both weather syncs (its text may be a sync's trigger key), the radar
// sync before the METAR sync (its text contains "weather_sync").
std::vector<CommandRoute> command_routes(PluginState& state) {
    std::vector<CommandRoute> routes;
    routes.push_back({"set_flight_guidance",
                      {kFlightGuidanceTypeText},
                      [&state](const CommandRequest& request) {
                          FlightGuidanceContext context{state.guidance, state.vy_reapply, *state.network, state.clock};
                          handle_set_flight_guidance(request, context);
                      }});
    routes.push_back({"force_weather_update",
                      {std::begin(kForceWeatherUpdateTypeTexts), std::end(kForceWeatherUpdateTypeTexts)},
                      [&state](const CommandRequest& request) {
                          handle_force_weather_update(request, library_state().weather, *state.network);
                      }});
    routes.push_back({"radar_weather_sync",
                      {std::begin(kRadarWeatherSyncTypeTexts), std::end(kRadarWeatherSyncTypeTexts)},
                      [&state](const CommandRequest& request) {
                          WeatherContext context = weather_context(state);
                          handle_radar_weather_sync(request, context, *state.network);
                      }});
    routes.push_back({"weather_sync",
                      {std::begin(kWeatherSyncTypeTexts), std::end(kWeatherSyncTypeTexts)},
                      [&state](const CommandRequest& request) {
                          WeatherContext context = weather_context(state);
                          handle_weather_sync(request, context, *state.network);
                      }});
    routes.push_back({"setup_final",
                      {std::begin(kSetupFinalTypeTexts), std::end(kSetupFinalTypeTexts)},
                      [&state](const CommandRequest& request) {
                          FinalApproachContext context{state.position, state.final_approach, *state.network,
                                                       state.pending_final_approach, state.clock};
                          handle_setup_final(request, context);
                      }});
    routes.push_back({"load_flight_plan",
                      {std::begin(kLoadFlightPlanTypeTexts), std::end(kLoadFlightPlanTypeTexts)},
                      [&state](const CommandRequest& request) {
                          LoadFlightPlanContext context = load_flight_plan_context(state);
                          handle_load_flight_plan(request, context);
                      }});
    return routes;
}

}  // namespace corvisk
