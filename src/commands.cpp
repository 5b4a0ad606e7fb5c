#include "commands.h"

#include "flightplan/final_approach.h"
#include "flightplan/load_flight_plan.h"
#include "guidance/flight_guidance.h"
#include "plugin_state.h"

namespace corvisk {

// The weather commands ("corvisk.sim.force_weather_update", "corvisk.sim.radar_weather_sync",
// "corvisk.sim.weather_sync") take their places between flight guidance and final approach as
// they are built; until then their datagrams go on to the later routes and the beacon check.
std::vector<CommandRoute> command_routes(PluginState& state) {
    std::vector<CommandRoute> routes;
    routes.push_back({"set_flight_guidance",
                      {kFlightGuidanceTypeText},
                      [&state](const CommandRequest& request) {
                          FlightGuidanceContext context{state.guidance, state.vy_reapply, *state.network, state.clock};
                          handle_set_flight_guidance(request, context);
                      }});
    routes.push_back({"setup_final",
                      {std::begin(kSetupFinalTypeTexts), std::end(kSetupFinalTypeTexts)},
                      [&state](const CommandRequest& request) {
                          FinalApproachContext context{state.position, state.final_approach, *state.network};
                          handle_setup_final(request, context);
                      }});
    routes.push_back({"load_flight_plan",
                      {std::begin(kLoadFlightPlanTypeTexts), std::end(kLoadFlightPlanTypeTexts)},
                      [&state](const CommandRequest& request) {
                          LoadFlightPlanContext context{state.fms_api, *state.network, state.pending_guidance,
                                                        state.clock};
                          handle_load_flight_plan(request, context);
                      }});
    return routes;
}

}  // namespace corvisk
